/*
 * An action that passes its target and stored value to a function.
 */
#include "content/CallFuncNV.h"

namespace vexbolt {

CallFuncNV* CallFuncNV::create(Function function) {
    return engine::autoreleased(new CallFuncNV(std::move(function)));
}

engine::Action* CallFuncNV::clone() const {
    return create(function_);
}

void CallFuncNV::execute() {
    if (function_) {
        // The copy keeps the argument unchanged if the function calls setValue on this action.
        const engine::Variant value = value_;
        function_(getTarget(), value);
    }
}

} // namespace vexbolt
