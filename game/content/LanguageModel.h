#pragma once

#include <string>

#include "engine/value.h"

namespace vexbolt {

// One enemy language: its id, display name and the name of its encrypted word file.
class LanguageModel : public engine::RefCounted {
public:
    // Null when "id", "name" or "file" is missing or not a string.
    static LanguageModel* createFromDictionary(const engine::Dictionary* dict);

    virtual const std::string& getID() const { return id_; }
    virtual const std::string& getName() const { return name_; }
    virtual const std::string& getFile() const { return file_; }

protected:
    LanguageModel() = default;
    ~LanguageModel() override = default;

private:
    std::string id_;
    std::string name_;
    std::string file_;
};

} // namespace vexbolt
