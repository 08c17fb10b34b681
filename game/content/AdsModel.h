#pragma once

#include <string>

#include "engine/value.h"

namespace vexbolt {

// One ad placement rule from the server's ad rules answer.
class AdsModel : public engine::RefCounted {
public:
    // Reads "id", "name" (strings) and "freq", "pos", "time", "kind" (decimal strings). Null
    // when a key is missing or has the wrong JSON type.
    static AdsModel* createFromDictionary(const engine::Dictionary* dict);

    virtual const std::string& getID() const { return id_; }
    virtual const std::string& getName() const { return name_; }
    virtual int getPos() const { return pos_; }
    virtual int getFreq() const { return freq_; }
    virtual int getTime() const { return time_; }
    virtual int getKind() const { return kind_; }

protected:
    AdsModel() = default;
    ~AdsModel() override = default;

private:
    std::string id_;
    std::string name_;
    int pos_ = 0;
    int freq_ = 0;
    int time_ = 0;
    int kind_ = 0;
};

} // namespace vexbolt
