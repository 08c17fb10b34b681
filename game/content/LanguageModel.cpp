/*
 * Builds a language entry from a dictionary, checking the record against its schema before any
 * field is read.
 */
#include "content/LanguageModel.h"

#include "content/ContentSchema.h"

namespace vexbolt {

LanguageModel* LanguageModel::createFromDictionary(const engine::Dictionary* dict) {
    // The reads below dereference their boxes unchecked, so this test must come first.
    if (firstFieldProblem(dict, schema::kLanguage).has_value()) {
        return nullptr;
    }
    auto* language = new LanguageModel();
    language->id_ = dict->objectForKey<engine::StringBox>("id")->value();
    language->name_ = dict->objectForKey<engine::StringBox>("name")->value();
    language->file_ = dict->objectForKey<engine::StringBox>("file")->value();
    return engine::autoreleased(language);
}

} // namespace vexbolt
