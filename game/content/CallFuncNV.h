#pragma once

#include <functional>

#include "engine/action.h"
#include "engine/variant.h"

namespace vexbolt {

// An instant action that calls a function with the node running it and a value; the native host
// bridge delivers its answers on the main thread through it.
class CallFuncNV : public engine::InstantAction {
public:
    using Function = std::function<void(engine::Node*, const engine::Variant&)>;

    // A new autoreleased action with the function and a null value.
    static CallFuncNV* create(Function function);
    // The value the function receives when the action runs.
    void setValue(engine::Variant value) { value_ = std::move(value); }
    const engine::Variant& getValue() const { return value_; }

    ~CallFuncNV() override = default;
    // The same function with a null value: the value belongs to one delivery.
    engine::Action* clone() const override;

protected:
    // Calls the function, when set, with the target and a copy of the value.
    void execute() override;

private:
    explicit CallFuncNV(Function function) : function_(std::move(function)) {}
    Function function_;
    engine::Variant value_;
};

} // namespace vexbolt
