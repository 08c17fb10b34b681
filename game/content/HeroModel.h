#pragma once

#include <string>

#include "engine/value.h"

namespace vexbolt {

// One hero: a catalogue entry, or a hero the player owns (built from the saved form that
// `getDictionaryFromModel` writes).
class HeroModel : public engine::RefCounted {
public:
    // Reads "id", "name" (strings), "skill", "health" (decimal strings), and when present
    // "price" (decimal string), "anim" (string), "upgrade" (array of {"health", "skill"}
    // integers). Null when a required key is missing or any key has the wrong JSON type.
    static HeroModel* createFromDictionary(const engine::Dictionary* dict);

    virtual const std::string& getID() const { return id_; }
    virtual const std::string& getName() const { return name_; }
    // Name of the hero's skeleton; empty when the record has none.
    virtual const std::string& getAnim() const { return anim_; }
    virtual int getHealth() const { return health_; }
    virtual int getSkill() const { return skill_; }
    // Gold price of a catalogue hero; 0 for a record without one.
    virtual int getPrice() const { return price_; }
    // Upgrade steps: element i holds the gold costs "health" and "skill" of raising from level i.
    // Never null; empty when the record has none.
    virtual engine::Array* getUpgrade() const { return upgrade_.get(); }

    void upgradeHealth(int n) { health_ += n; }
    void upgradeSkill(int n) { skill_ += n; }
    // Subtract n when the field holds at least n; false and no change otherwise.
    bool useHealth(int n);
    bool useSkill(int n);

    // New dictionary {"id", "name", "skill", "health"} with the numbers as decimal strings: the
    // saved form of an owned hero. Autoreleased.
    engine::Dictionary* getDictionaryFromModel() const;

protected:
    HeroModel();
    ~HeroModel() override = default;

private:
    std::string id_;
    std::string name_;
    std::string anim_;
    int health_ = 0;
    int skill_ = 0;
    int price_ = 0;
    engine::RefPtr<engine::Array> upgrade_;
};

} // namespace vexbolt
