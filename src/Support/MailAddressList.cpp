/*
 * Turns the text of a mail address header into name and address pairs, and decodes the encoded
 * words ("=?charset?B or Q?text?=") that such headers carry. The parser makes one forward pass: it
 * gathers the pieces of the current element until a comma, a semicolon or the end of the text
 * closes it, then keeps the element only if it yielded an address. Words and comments go through
 * the decoder on the way, and text that can't be decoded stays as written. Decoding runs in two
 * steps, first from base64 or Q form to bytes, then from bytes to text by the named character set.
 */
#include "Support/MailAddressList.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringDecoder>

#include <unicode/ucnv.h>

namespace vantel {

namespace {

// CR and LF count as blanks, so a header folded over several lines reads like one line.
bool isFoldingBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool isAddressSpecial(QChar c) {
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    return specials.contains(c);
}

// Text in a named character set; ICU for the sets Qt does not carry itself.
std::optional<QString> decodeCharset(const QByteArray& bytes, const QString& charset) {
    if (const auto known = QStringConverter::encodingForName(charset.toLatin1().constData())) {
        QStringDecoder decoder(*known);
        // The conversion to QString is what runs the decoder, so hasError() means something only
        // after this line.
        QString text = decoder.decode(bytes);
        if (decoder.hasError()) return std::nullopt;
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset.toLatin1().constData(), &status);
    if (U_FAILURE(status) || !converter) return std::nullopt;
    // Room for two UTF-16 units per input byte plus the terminator; a result that still doesn't
    // fit comes back as a failure status, hence none.
    QString text(bytes.size() * 2 + 1, QChar());
    status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_toUChars(converter, reinterpret_cast<UChar*>(text.data()), static_cast<int32_t>(text.size()),
                      bytes.constData(), static_cast<int32_t>(bytes.size()), &status);
    // Closed before the status is looked at, so the converter is released on the failure path too.
    ucnv_close(converter);
    if (U_FAILURE(status)) return std::nullopt;
    text.truncate(length);
    return text;
}

// Holds the state of one element at a time and is good for a single read(), which moves the result
// out. It keeps only a reference to the header, so the header must outlive it.
class AddressReader {
public:
    explicit AddressReader(const QString& text) : text_(text) {}

    std::vector<MailAddressList::Mailbox> read() {
        while (at_ < text_.size()) {
            const QChar c = text_[at_];
            if (isFoldingBlank(c)) {
                space_ = true;
                ++at_;
            } else if (c == u'(') {
                comments_ << MailAddressList::decodeWords(comment());
                space_ = true;
            } else if (c == u'"') {
                const QString content = quoted();
                addPiece(content, false);
                // The quotes go back on because bare_ must match the header's own spelling when
                // flush() looks for it there.
                bare_ += u'"' + content + u'"';
            } else if (c == u'<') {
                angle_ = angleAddress();
            } else if (c == u':' && !angle_ && !bare_.contains(u'@')) {
                ++at_;  // a group's name is no mailbox
                clearElement();
            } else if (c == u';') {
                ++at_;
                flush();
            } else if (c == u',') {
                ++at_;
                if (angle_ || bare_.contains(u'@')) {
                    flush();
                } else if (!phrase_.empty()) {
                    space_ = false;
                    addPiece(QStringLiteral(","), false);
                    bare_ += u',';
                }
            } else if (c == u'[') {
                const qsizetype end = text_.indexOf(u']', at_);
                // Taken whole, so that colons and dots inside the brackets don't act as
                // separators; without a closing bracket it runs to the end of the text.
                const QString literal = text_.mid(at_, end < 0 ? -1 : end - at_ + 1);
                at_ += literal.size();
                addPiece(literal, false);
                bare_ += literal;
            } else if (c == u'>' || c == u')' || c == u'\\') {
                ++at_;
            } else if (isAddressSpecial(c)) {  // "." "@" ":" ("]" is not reached alone)
                ++at_;
                addPiece(QString(c), false);
                bare_ += c;
            } else {
                const QString word = atom();
                if (const auto decoded = MailAddressList::decodeWord(word)) {
                    addPiece(*decoded, true);
                } else {
                    addPiece(word, false);
                }
                bare_ += word;
            }
        }
        // The last element has no separator after it to close it.
        flush();
        return std::move(found_);
    }

private:
    struct Piece {
        QString text;
        bool encoded = false;
        bool spaceBefore = false;
    };

    void addPiece(const QString& text, bool encoded) {
        phrase_.push_back({text, encoded, space_});
        space_ = false;
    }

    // An atom, or a whole encoded word (whose text may hold "." or "@" in Q form).
    QString atom() {
        const qsizetype start = at_;
        if (text_.mid(at_, 2) == QStringLiteral("=?")) {
            // \G ties the match to at_, so an encoded word further on is not picked up here.
            static const QRegularExpression word(QStringLiteral("\\G=\\?[^?\\s]+\\?[BbQq]\\?[^?\\s]*\\?="));
            const QRegularExpressionMatch match = word.match(text_, at_);
            if (match.hasMatch()) {
                at_ += match.capturedLength();
                return match.captured();
            }
        }
        while (at_ < text_.size() && !isFoldingBlank(text_[at_]) && !isAddressSpecial(text_[at_])) ++at_;
        if (at_ == start) ++at_;
        return text_.mid(start, at_ - start);
    }

    // Starts on the opening parenthesis and drops only the outermost pair: "(a (b) c)" gives "a
    // (b) c". An unclosed comment takes the rest of the text.
    QString comment() {
        QString content;
        int depth = 0;
        while (at_ < text_.size()) {
            const QChar c = text_[at_++];
            if (c == u'\\' && at_ < text_.size()) {
                content += text_[at_++];
            } else if (c == u'(') {
                if (depth++ > 0) content += c;
            } else if (c == u')') {
                if (--depth == 0) break;
                content += c;
            } else {
                content += c;
            }
        }
        return content;
    }

    QString quoted() {
        QString content;
        ++at_;
        while (at_ < text_.size()) {
            const QChar c = text_[at_++];
            if (c == u'\\' && at_ < text_.size())
                content += text_[at_++];
            else if (c == u'"')
                break;
            else
                content += c;
        }
        return content;
    }

    // The address between "<" and ">", blanks and comments left out, a source route dropped.
    QString angleAddress() {
        QString address;
        ++at_;
        while (at_ < text_.size() && text_[at_] != u'>') {
            const QChar c = text_[at_];
            if (isFoldingBlank(c)) {
                ++at_;
            } else if (c == u'(') {
                // Called only to move past the comment; its text is dropped.
                comment();
            } else if (c == u'"') {
                address += u'"' + quoted() + u'"';
            } else {
                address += c;
                ++at_;
            }
        }
        if (at_ < text_.size()) ++at_;
        if (const qsizetype route = address.lastIndexOf(u':'); route >= 0 && address.startsWith(u'@'))
            address = address.mid(route + 1);
        return address;
    }

    QString phrase() const {
        QString out;
        for (std::size_t k = 0; k < phrase_.size(); ++k) {
            const Piece& piece = phrase_[k];
            // Blanks between two encoded words are not part of the text, since a long name is
            // split across several: "=?utf-8?Q?Jo?= =?utf-8?Q?hn?=" reads "John". Between an
            // encoded and a plain word the blank stays.
            const bool joined = k > 0 && piece.encoded && phrase_[k - 1].encoded;
            if (!out.isEmpty() && piece.spaceBefore && !joined) out += u' ';
            out += piece.text;
        }
        return out.trimmed();
    }

    void flush() {
        std::optional<QString> address = angle_;
        QString name = angle_ ? phrase() : QString();
        // A bare address is written in one piece: "a b@c.org" holds none.
        if (!address && bare_.contains(u'@') && text_.contains(bare_)) address = bare_;
        if (name.isEmpty()) name = comments_.join(u' ').trimmed();
        if (address && !address->isEmpty()) found_.push_back({name, *address});
        clearElement();
    }

    void clearElement() {
        phrase_.clear();
        comments_.clear();
        angle_.reset();
        bare_.clear();
        space_ = false;
    }

    const QString& text_;
    qsizetype at_ = 0;
    // A blank or comment was passed since the last piece; the next addPiece() records and clears
    // it.
    bool space_ = false;
    std::vector<Piece> phrase_;
    QStringList comments_;
    // Set but empty for "<>", in which case flush() drops the element instead of trying bare_.
    std::optional<QString> angle_;
    // The element's words and signs run together without blanks or comments, encoded words left
    // undecoded.
    QString bare_;
    std::vector<MailAddressList::Mailbox> found_;
};

}  // namespace

std::vector<MailAddressList::Mailbox> MailAddressList::parse(const QString& header) {
    return AddressReader(header).read();
}

std::optional<MailAddressList::Mailbox> MailAddressList::first(const QString& header) {
    std::vector<Mailbox> all = parse(header);
    if (all.empty()) return std::nullopt;
    return std::move(all.front());
}

// Runs of spaces shrink to one, and the space between two decoded words disappears, as in
// phrase().
QString MailAddressList::decodeWords(const QString& text) {
    QString out;
    bool lastEncoded = false;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        const auto decoded = decodeWord(word);
        if (!out.isEmpty() && !(decoded && lastEncoded)) out += u' ';
        out += decoded.value_or(word);
        lastEncoded = decoded.has_value();
    }
    return out;
}

std::optional<QString> MailAddressList::decodeWord(const QString& word) {
    static const QRegularExpression pattern(QStringLiteral("^=\\?([^?\\s]+)\\?([BbQq])\\?([^?\\s]*)\\?=$"));
    const QRegularExpressionMatch match = pattern.match(word);
    if (!match.hasMatch()) return std::nullopt;
    QString charset = match.captured(1);
    // A language tag may follow the character set: "utf-8*en" is looked up as "utf-8".
    if (const qsizetype language = charset.indexOf(u'*'); language >= 0) charset.truncate(language);
    const QByteArray encoded = match.captured(3).toLatin1();
    QByteArray bytes;
    if (match.captured(2).compare(QStringLiteral("B"), Qt::CaseInsensitive) == 0) {
        auto result = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        if (!result) return std::nullopt;
        bytes = *result;
    } else {
        for (qsizetype k = 0; k < encoded.size(); ++k) {
            const char c = encoded[k];
            if (c == '_') {
                bytes += ' ';
            } else if (c == '=' && k + 2 < encoded.size()) {
                // "=C3" becomes the single byte 0xC3; a character may need several such bytes, so
                // the character set is applied only after the loop.
                bool ok = false;
                const int value = encoded.mid(k + 1, 2).toInt(&ok, 16);
                if (!ok) return std::nullopt;
                bytes += static_cast<char>(value);
                k += 2;
            } else if (c == '=') {
                // An "=" with fewer than two characters after it spoils the whole word, not just
                // this byte.
                return std::nullopt;
            } else {
                bytes += c;
            }
        }
    }
    return decodeCharset(bytes, charset);
}

}  // namespace vantel
