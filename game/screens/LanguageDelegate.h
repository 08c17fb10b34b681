#pragma once

namespace vexbolt {

class Language;
class LanguageModel;

// Hears the language picker: called when a row of the list is tapped, with that row's language.
class LanguageDelegate {
public:
    virtual ~LanguageDelegate() = default;
    virtual void languageLayerDidChoseLanguage(Language* layer, LanguageModel* language) = 0;
};

} // namespace vexbolt
