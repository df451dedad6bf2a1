// The Enchant side of SpellChecker; without Enchant at build time the factories give none.
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include "Markdown/Views/SpellChecker.h"

#ifdef VANTEL_HAS_ENCHANT
#include <enchant.h>
#endif

namespace vantel {

#ifdef VANTEL_HAS_ENCHANT

namespace {

// Owns the broker and the dictionary it is given, neither of which may be null, and remembers the
// verdict on each word for as long as it lives. It cannot be copied, since two owners would free
// the same handles twice.
class EnchantSpellChecker final : public SpellChecker {
public:
    EnchantSpellChecker(EnchantBroker* broker, EnchantDict* dictionary)
        : broker_(broker), dictionary_(dictionary) {}
    // The dictionary belongs to the broker and is released through it, so it must go first.
    ~EnchantSpellChecker() override {
        enchant_broker_free_dict(broker_, dictionary_);
        enchant_broker_free(broker_);
    }
    EnchantSpellChecker(const EnchantSpellChecker&) = delete;
    EnchantSpellChecker& operator=(const EnchantSpellChecker&) = delete;

    bool isCorrect(const QString& word) override {
        const auto known = known_.constFind(word);
        if (known != known_.cend()) return *known;
        const QByteArray utf8 = word.toUtf8();
        // The length is in UTF-8 bytes, not QString units: "é" is 1 unit but 2 bytes. Enchant
        // answers 0 for a known word, a positive number for an unknown one and a negative one on
        // error, so an error counts as misspelled.
        const bool correct = enchant_dict_check(dictionary_, utf8.constData(), utf8.size()) == 0;
        known_.insert(word, correct);
        return correct;
    }

    QStringList suggestions(const QString& word) override {
        const QByteArray utf8 = word.toUtf8();
        size_t count = 0;
        char** list = enchant_dict_suggest(dictionary_, utf8.constData(), utf8.size(), &count);
        QStringList result;
        for (size_t i = 0; i < count; ++i) result.append(QString::fromUtf8(list[i]));
        // The strings belong to Enchant and are freed only after being copied into the result.
        // With no list the count stays 0, so the loop above is skipped.
        if (list != nullptr) enchant_dict_free_string_list(dictionary_, list);
        return result;
    }

private:
    EnchantBroker* broker_;
    EnchantDict* dictionary_;
    QHash<QString, bool> known_;
};

}  // namespace

bool SpellChecker::isAvailable() {
    return true;
}

std::unique_ptr<SpellChecker> SpellChecker::system(const QString& language) {
    EnchantBroker* broker = enchant_broker_init();
    if (broker == nullptr) return nullptr;
    // Goes from the most specific tag to the most general: "de_AT" tries de_AT, then de, then
    // en_US. An empty language falls straight through to en_US.
    for (const QString& tag : {language, language.section(u'_', 0, 0), QStringLiteral("en_US")}) {
        if (tag.isEmpty()) continue;
        const QByteArray name = tag.toUtf8();
        if (enchant_broker_dict_exists(broker, name.constData()) == 0) continue;
        // A dictionary that exists may still fail to load; the loop then tries the next tag. On
        // success the checker takes over both handles.
        if (EnchantDict* dictionary = enchant_broker_request_dict(broker, name.constData()))
            return std::make_unique<EnchantSpellChecker>(broker, dictionary);
    }
    // Reached only when no tag gave a dictionary, so the broker still belongs to this function.
    enchant_broker_free(broker);
    return nullptr;
}

std::unique_ptr<SpellChecker> SpellChecker::wordList(const QString& path) {
    // A missing path or a directory gives none before a broker is made.
    if (!QFileInfo(path).isFile()) return nullptr;
    EnchantBroker* broker = enchant_broker_init();
    if (broker == nullptr) return nullptr;
    // Enchant takes a file name in the system's encoding, hence encodeName instead of toUtf8.
    if (EnchantDict* dictionary =
            enchant_broker_request_pwl_dict(broker, QFile::encodeName(path).constData()))
        return std::make_unique<EnchantSpellChecker>(broker, dictionary);
    enchant_broker_free(broker);
    return nullptr;
}

#else

bool SpellChecker::isAvailable() {
    return false;
}
std::unique_ptr<SpellChecker> SpellChecker::system(const QString&) {
    return nullptr;
}
std::unique_ptr<SpellChecker> SpellChecker::wordList(const QString&) {
    return nullptr;
}

#endif

}  // namespace vantel
