/*
 * Styles a document from recognised spans without touching its characters: character looks go into
 * each block's layout as display formats, while margins and direction go into its block format.
 * apply() turns the spans of each block into a list of numbered formats and compares it with the
 * record left on the block by the last call, so only blocks that differ are changed and laid out
 * again. The numbers refer to the shared LookCache, whose generation tells whether such a record
 * still belongs to the current look. Block formats can be handed back to the caller, who then
 * passes them to applyParagraphs().
 */
#include "Markdown/Style/MarkdownStyler.h"

#include <private/qtextengine_p.h>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObject>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "Appearance/Fonts/OwnFont.h"

namespace vantel {

namespace {

using Tag = MarkdownSpan::Tag;

// Factors on the body size for levels 1 to 6. At a size of 12 they give 18, 15.6, 13.8, 12.6, 12
// and 11.4, which specifiedFont rounds to 18, 16, 14, 13, 12 and 11 pixels.
constexpr std::array<double, 6> headingScales{1.5, 1.3, 1.15, 1.05, 1.0, 0.95};

// Gives a block its display formats without marking the block as changed; the caller marks the
// stretch to lay out again. QTextLayout::setFormats marks the block with its separator, which
// reaches the next block's first position, and the layout then lays that block out again as
// well: a keystroke in the middle of a line shaped the line below it too.
void setDisplayFormats(const QTextBlock& block, const QList<QTextLayout::FormatRange>& ranges) {
    block.layout()->engine()->setFormats(ranges);
}

// Later passes override what earlier ones set.
int passOf(Tag tag) {
    // The order decides what shows where spans overlap. Block-wide looks come first, emphasis and
    // inline code refine them, markers and links recolour the result, and syntax comes last so
    // that delimiters are dimmed even inside a link or a heading.
    switch (tag) {
        case Tag::heading:
        case Tag::codeBlock:
        case Tag::blockquote:
        case Tag::hangingPrefix:
            return 0;
        case Tag::bold:
        case Tag::italic:
        case Tag::strike:
        case Tag::inlineCode:
            return 1;
        case Tag::taskBox:
        case Tag::listMarker:
        case Tag::quoteMarker:
        case Tag::taskDone:
        case Tag::linkText:
        case Tag::linkTarget:
        case Tag::rule:
            return 2;
        case Tag::syntax:
            return 3;
    }
    return 3;
}

// The concrete family the font database picks for a generic design, so formats name a
// family that exists rather than an alias.
QString familyOf(const QFont& probe) {
    return QFontInfo(probe).family();
}

// The families for a built-in design. The own style has no design of its own and ends up with the
// application's font here, so callers that want the user's font ask ownFamilies first.
QStringList designFamilies(FontStyle design) {
    switch (design) {
        case FontStyle::serif: {
            QFont probe(QStringLiteral("serif"));
            probe.setStyleHint(QFont::Serif);
            return {familyOf(probe)};
        }
        case FontStyle::monospaced: {
            QFont probe = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            probe.setStyleHint(QFont::TypeWriter);
            probe.setFixedPitch(true);
            return {familyOf(probe)};
        }
        case FontStyle::system:
        case FontStyle::own:
            break;
    }
    const QFont application = QGuiApplication::font();
    // families() can be empty when the font was set up by a single name; family() still answers
    // then.
    return application.families().isEmpty() ? QStringList{application.family()} : application.families();
}

// A font that specifies only its families, pixel size and weight, so that merging it into a
// format keeps everything else (italic, colours) the earlier passes set.
QFont specifiedFont(const QStringList& families, double pixels, QFont::Weight weight) {
    QFont font;
    font.setFamilies(families);
    // setPixelSize accepts only sizes above zero, hence the lower bound of 1 after rounding.
    font.setPixelSize(std::max(1, qRound(pixels)));
    font.setWeight(weight);
    return font;
}

// Empty when no name is stored or the font does not load, which lets the caller choose the
// fallback. Only the family is taken from the loaded font; the size is set by specifiedFont.
std::optional<QStringList> ownFamilies(const std::optional<QString>& name) {
    if (!name) return std::nullopt;
    const std::optional<QFont> loaded = OwnFont::font(*name, 12);
    if (!loaded) return std::nullopt;
    return QStringList{loaded->family()};
}

// Format numbers: what a block's layout formats are made of.
enum FormatIndex : std::uint8_t {
    plainText,
    heading1,  // to heading6
    // Leaves room for the six heading levels: heading1 is 1, so levels 2 to 6 take 2 to 6 and code
    // is 7. formatOf and rebuild compute heading numbers from this layout, and formatCount must
    // stay last because it sizes the format table.
    code = heading1 + 6,
    bold,
    italic,
    strike,
    accent,
    quiet,
    dim,
    link,
    spelling,
    formatCount
};

std::optional<std::uint8_t> formatOf(const MarkdownSpan::Kind& kind) {
    switch (kind.tag) {
        case Tag::heading:
            // Level 3 gives 1 + 3 - 1 = 3. The clamp keeps a level outside 1 to 6 from landing on
            // plainText or code.
            return static_cast<std::uint8_t>(heading1 + std::clamp(kind.level, 1, 6) - 1);
        case Tag::codeBlock:
        case Tag::inlineCode:
            return code;
        case Tag::blockquote:
        case Tag::taskDone:
            return quiet;
        case Tag::bold:
            return bold;
        case Tag::italic:
            return italic;
        case Tag::strike:
            return strike;
        case Tag::taskBox:
        case Tag::listMarker:
        case Tag::quoteMarker:
            return accent;
        case Tag::linkText:
            return link;
        case Tag::linkTarget:
        case Tag::rule:
        case Tag::syntax:
            return dim;
        // A hanging prefix changes only the paragraph's indent, which apply() measures itself, so
        // it adds no piece.
        case Tag::hangingPrefix:
            return std::nullopt;
    }
    return std::nullopt;
}

// The formats and measures of one look, kept while the look stays, so that unchanged blocks
// are recognised by their format numbers alone.
struct LookCache {
    EditorStyle style;
    EditorColors colors;
    QFont application;
    quint64 generation = 0;
    QFont body;
    std::array<QTextCharFormat, formatCount> formats;
    std::vector<std::pair<QString, qreal>> prefixWidths;  // few distinct list prefixes

    // There is one cache for all documents. Documents with different looks styled in turn rebuild
    // it each time, and each rebuild makes all of their blocks count as changed.
    static LookCache& of(const EditorStyle& style, const EditorColors& colors) {
        static LookCache cache;
        const QFont application = QGuiApplication::font();
        // Generation 0 means never built. The application font is compared as well because the
        // system design takes its families from it, so it can change the look while style and
        // colours stay equal.
        if (cache.generation == 0 || cache.style != style || cache.colors != colors ||
            cache.application != application) {
            cache.rebuild(style, colors, application);
        }
        return cache;
    }

    void rebuild(const EditorStyle& newStyle, const EditorColors& newColors, const QFont& newApplication) {
        style = newStyle;
        colors = newColors;
        application = newApplication;
        // Outdates the records on all blocks at once without visiting them, since apply() trusts a
        // record only if its generation matches.
        ++generation;
        // The widths were measured in the old body font.
        prefixWidths.clear();
        body = MarkdownStyler::bodyFont(style);
        formats[plainText] = QTextCharFormat();
        formats[plainText].setForeground(colors.text);
        for (int level = 1; level <= 6; ++level) {
            QTextCharFormat& format = formats[heading1 + level - 1];
            format = QTextCharFormat();
            // Headings state no colour, so the text colour of the plain piece beneath shows
            // through.
            format.setFont(MarkdownStyler::headingFont(style, level),
                           QTextCharFormat::FontPropertiesSpecifiedOnly);
        }
        formats[code] = QTextCharFormat();
        formats[code].setFont(MarkdownStyler::codeFont(style), QTextCharFormat::FontPropertiesSpecifiedOnly);
        // Stated rather than left out, because an absent property would let the italic of a
        // surrounding span, which starts earlier and is merged before, show in the code.
        formats[code].setFontItalic(false);
        formats[code].setBackground(colors.fade(MarkdownStyler::codeShade));
        formats[bold] = QTextCharFormat();
        formats[bold].setFontWeight(QFont::Bold);
        formats[italic] = QTextCharFormat();
        formats[italic].setFontItalic(true);
        formats[strike] = QTextCharFormat();
        formats[strike].setFontStrikeOut(true);
        formats[accent] = QTextCharFormat();
        formats[accent].setForeground(colors.accent);
        formats[quiet] = QTextCharFormat();
        formats[quiet].setForeground(colors.fade(MarkdownStyler::quietText));
        formats[dim] = QTextCharFormat();
        formats[dim].setForeground(colors.fade(MarkdownStyler::punctuation));
        formats[link] = QTextCharFormat();
        formats[link].setForeground(colors.accent);
        formats[link].setFontUnderline(true);
        formats[spelling] = QTextCharFormat();
        formats[spelling].setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        formats[spelling].setUnderlineColor(QColor(0xE0, 0x33, 0x2B));
    }

    // Width of a list prefix in the body font, which becomes the indent of wrapped lines. After 64
    // distinct prefixes new ones are measured on each call instead of stored, which bounds both
    // the memory and the linear search.
    qreal prefixWidth(QStringView prefix) {
        for (const auto& [known, width] : prefixWidths)
            if (known == prefix) return width;
        const qreal width = QFontMetricsF(body).horizontalAdvance(prefix.toString());
        if (prefixWidths.size() < 64) prefixWidths.emplace_back(prefix.toString(), width);
        return width;
    }
};

// A stretch of a block with a format number in place of the format itself. That makes comparing
// cheap, but two pieces mean the same only within one generation of the LookCache.
struct Piece {
    int start = 0;  // in the block
    int length = 0;
    std::uint8_t format = plainText;
    bool operator==(const Piece&) const = default;
};

enum class Paragraph : std::uint8_t { body, code, hanging };

// What a block was last styled with, kept on the block itself.
struct AppliedStyle final : QTextBlockUserData {
    quint64 generation = 0;
    Paragraph paragraph = Paragraph::body;
    qreal indent = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    std::vector<Piece> pieces;
};

// The direction the layout would find for the block itself, from its first strong character.
// Set on the paragraph, it saves the layout that search in every block of the note whenever
// it places the blocks after an edit, which is at every keystroke.
Qt::LayoutDirection directionOf(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t character = text[i].unicode();
        // A surrogate pair is looked up as the one character it encodes, since its halves have no
        // direction of their own. A lone surrogate is looked up as it is.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            character = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::direction(character)) {
            case QChar::DirL:
                return Qt::LeftToRight;
            case QChar::DirR:
            case QChar::DirAL:
                return Qt::RightToLeft;
            // Digits, spaces and punctuation are not strong, so in "12. abc" the letter a decides.
            // A block without any strong character counts as left to right.
            default:
                break;
        }
    }
    return Qt::LeftToRight;
}

// Built from the base format every time, because setBlockFormat replaces the block's whole format
// and a property left out here would be lost.
QTextBlockFormat paragraphFormat(const EditorStyle& style, Paragraph paragraph, qreal indent,
                                 Qt::LayoutDirection direction) {
    QTextBlockFormat format = MarkdownStyler::baseBlockFormat(style);
    format.setLayoutDirection(direction);
    // Each line of a code block is a text block of its own, so a bottom margin would open gaps
    // between the lines.
    if (paragraph == Paragraph::code) format.setBottomMargin(0);
    if (paragraph == Paragraph::hanging) {
        format.setLeftMargin(indent);
        // The negative first-line indent cancels the margin: with an indent of 18 the first line
        // starts at 18 - 18 = 0, and wrapped lines start at 18, below the text after the prefix.
        format.setTextIndent(-indent);
    }
    return format;
}

}  // namespace

double MarkdownStyler::headingScale(int level) {
    return headingScales[static_cast<std::size_t>(std::clamp(level, 1, 6) - 1)];
}

// OwnFont::resolve settles the style first; if that is still the own style but its font does not
// load, the serif design steps in.
QFont MarkdownStyler::bodyFont(const EditorStyle& style) {
    const FontStyle resolved = OwnFont::resolve(style.fontStyle, style.ownFontName).style;
    QStringList families;
    if (resolved == FontStyle::own)
        families = ownFamilies(style.ownFontName).value_or(designFamilies(FontStyle::serif));
    else
        families = designFamilies(resolved);
    return specifiedFont(families, style.fontSize, QFont::Normal);
}

QFont MarkdownStyler::headingFont(const EditorStyle& style, int level) {
    const double pixels = headingScale(level) * style.fontSize;
    QStringList families;
    if (style.fontStyle == FontStyle::own) {
        families = ownFamilies(style.ownFontName).value_or(designFamilies(FontStyle::serif));
    } else {
        families = designFamilies(style.fontStyle);
    }
    return specifiedFont(families, pixels, QFont::Bold);
}

// Monospaced whatever font style is chosen; only the size follows the style.
QFont MarkdownStyler::codeFont(const EditorStyle& style) {
    return specifiedFont(designFamilies(FontStyle::monospaced), codeSizeFactor * style.fontSize,
                         QFont::Normal);
}

QTextCharFormat MarkdownStyler::baseFormat(const EditorStyle& style, const EditorColors& colors) {
    QTextCharFormat format;
    format.setFont(bodyFont(style), QTextCharFormat::FontPropertiesSpecifiedOnly);
    format.setForeground(colors.text);
    return format;
}

QTextBlockFormat MarkdownStyler::baseBlockFormat(const EditorStyle& style) {
    QTextBlockFormat format;
    // LineDistanceHeight adds the spacing between lines instead of fixing their height, so lines
    // with larger fonts keep their room.
    format.setLineHeight(style.density.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    format.setBottomMargin(style.density.paragraphSpacing);
    // No indent is stated as no property at all: the layout looks every property of every
    // block up in a list at each keystroke, and absent ones read as zero.
    return format;
}

// Styles the blocks of the document, or only those that region touches, and returns how many
// differed from their record. Spans and words are given in positions of the whole text; words must
// come sorted by location, while spans are sorted here. With deferred, block formats are appended
// to it instead of being set, and the caller must apply them: the records already count them as
// done, so later calls with the same look would not ask for them again.
int MarkdownStyler::apply(const std::vector<MarkdownSpan>& spans, QTextDocument& document,
                          const EditorStyle& style, const EditorColors& colors,
                          const std::vector<TextRange>& misspelled, ParagraphChanges* deferred,
                          std::optional<TextRange> region) {
    LookCache& look = LookCache::of(style, colors);
    // Setting the default font lays the whole document out again, so it is done only for a real
    // change.
    if (document.defaultFont() != look.body) document.setDefaultFont(look.body);

    // Spans come sorted by location, so one walk over the blocks meets each block's spans in
    // turn; spans that run on into later blocks (code blocks) are carried along.
    std::vector<const MarkdownSpan*> ordered;
    ordered.reserve(spans.size());
    for (const MarkdownSpan& span : spans) ordered.push_back(&span);
    // Stable, because within one pass the later span wins, and spans that start together must keep
    // the order they came in.
    std::stable_sort(ordered.begin(), ordered.end(), [](const MarkdownSpan* a, const MarkdownSpan* b) {
        return a->range.location < b->range.location;
    });
    // characterCount includes the closing separator, which is not part of the text.
    const qsizetype textLength = document.characterCount() - 1;
    std::size_t nextSpan = 0;
    std::size_t nextWord = 0;
    std::vector<const MarkdownSpan*> carried;
    std::vector<const MarkdownSpan*> local;
    std::vector<Piece> pieces;

    int changed = 0;
    qsizetype dirtyFrom = -1;
    qsizetype dirtyTo = -1;
    auto flushDirty = [&] {
        // Up to the last block's separator: a stretch that reaches the next block's first
        // position makes the layout lay that block out again too.
        if (dirtyFrom >= 0)
            document.markContentsDirty(static_cast<int>(dirtyFrom),
                                       static_cast<int>(dirtyTo - 1 - dirtyFrom));
        dirtyFrom = dirtyTo = -1;
    };
    QTextCursor cursor(&document);
    bool editing = false;

    // A full restyle reads the text once rather than a copy of every block.
    const QString whole = region ? QString() : document.toRawText();
    QTextBlock block = document.begin();
    if (region) {
        block = document.findBlock(static_cast<int>(std::clamp<qsizetype>(region->location, 0, textLength)));
        if (!block.isValid()) block = document.lastBlock();
    }
    for (qsizetype blockStart = block.position(); block.isValid(); block = block.next()) {
        // A block that starts exactly at the region's end is still styled.
        if (region && blockStart > region->end()) break;
        const qsizetype next = blockStart + block.length();
        const qsizetype blockEnd = std::min(next - 1, textLength);  // without the separator

        local.clear();
        std::vector<const MarkdownSpan*> stillCarried;
        for (const MarkdownSpan* span : carried) {
            local.push_back(span);
            // Kept only while the span goes beyond this block. With blocks starting at 0, 10 and
            // 20, a code block from 0 to 25 is carried out of the first two and dropped in the
            // third.
            if (span->range.end() > next) stillCarried.push_back(span);
        }
        carried.swap(stillCarried);
        for (; nextSpan < ordered.size() && ordered[nextSpan]->range.location < next; ++nextSpan) {
            const MarkdownSpan* span = ordered[nextSpan];
            // With a region the walk still begins at the first span, so those that end before the
            // region are passed over here, while a code block that reaches into it is picked up.
            if (span->range.end() <= blockStart || span->range.length <= 0) continue;
            local.push_back(span);
            if (span->range.end() > next) carried.push_back(span);
        }

        // Declared outside the expression because blockText is only a view and needs the copy to
        // live as long as the block is being worked on.
        QString blockCopy;
        const QStringView blockText = region ? QStringView(blockCopy = block.text())
                                             : QStringView(whole).mid(blockStart, blockEnd - blockStart);
        const Qt::LayoutDirection direction = directionOf(blockText);
        pieces.clear();
        // The text colour for the whole block goes first, and every later piece is laid over it.
        // An empty block has no pieces at all.
        if (blockEnd > blockStart) pieces.push_back({0, static_cast<int>(blockEnd - blockStart), plainText});
        Paragraph paragraph = Paragraph::body;
        qreal indent = 0;
        // Cuts a range to the block and makes it relative to the block's start; nothing is added
        // if no text remains. A code block from 0 to 30 gives a block with text from 10 to 19 the
        // piece 0, 9.
        auto addPiece = [&](qsizetype location, qsizetype end, std::uint8_t format) {
            const qsizetype from = std::clamp(location, blockStart, blockEnd);
            const qsizetype to = std::clamp(end, from, blockEnd);
            if (to > from)
                pieces.push_back({static_cast<int>(from - blockStart), static_cast<int>(to - from), format});
        };
        // For "a **b**" in a block at 10, bold covers 12 to 17 and becomes the piece 2, 5; the two
        // syntax spans become 2, 2 and 5, 2 in a later pass. The asterisks end up bold and dim,
        // the letter only bold.
        for (int pass = 0; pass < 4; ++pass) {
            for (const MarkdownSpan* span : local) {
                if (passOf(span->kind.tag) != pass) continue;
                if (span->kind.tag == Tag::codeBlock) paragraph = Paragraph::code;
                if (span->kind.tag == Tag::hangingPrefix) {
                    const qsizetype from = std::clamp<qsizetype>(span->range.location, blockStart, blockEnd);
                    const qsizetype to = std::clamp<qsizetype>(span->range.end(), from, blockEnd);
                    paragraph = Paragraph::hanging;
                    indent = look.prefixWidth(blockText.mid(from - blockStart, to - from));
                }
                if (const auto format = formatOf(span->kind))
                    addPiece(span->range.location, span->range.end(), *format);
            }
        }
        // Added after all passes, so the underline lies over any other look and leaves its colours
        // alone. A word belongs to the block it starts in and is never carried on.
        for (; nextWord < misspelled.size() && misspelled[nextWord].location < next; ++nextWord)
            addPiece(misspelled[nextWord].location, misspelled[nextWord].end(), spelling);

        // The cast relies on AppliedStyle being the only user data ever set on the blocks of this
        // document.
        const auto* applied = static_cast<const AppliedStyle*>(block.userData());
        const bool sameLook = applied != nullptr && applied->generation == look.generation;
        const bool sameParagraph = sameLook && applied->paragraph == paragraph && applied->indent == indent &&
                                   applied->direction == direction;
        const bool samePieces = sameLook && applied->pieces == pieces;
        // Paragraph and pieces are compared apart, so a new indent alone does not reset the
        // display formats, and new emphasis alone does not touch the block format.
        if (!sameParagraph || !samePieces) {
            auto* record = new AppliedStyle;
            record->generation = look.generation;
            record->paragraph = paragraph;
            record->indent = indent;
            record->direction = direction;
            record->pieces = pieces;
            if (!sameParagraph && deferred != nullptr) {
                deferred->emplace_back(static_cast<int>(blockStart),
                                       paragraphFormat(style, paragraph, indent, direction));
            } else if (!sameParagraph) {
                // Opened at the first block format that changes and closed after the walk, so all
                // of them form one edit and a call that changes none makes no edit. Block formats
                // do not alter the length of the text, so positions taken earlier stay valid.
                if (!editing) {
                    cursor.beginEditBlock();
                    editing = true;
                }
                cursor.setPosition(static_cast<int>(blockStart));
                cursor.setBlockFormat(paragraphFormat(style, paragraph, indent, direction));
            }
            if (!samePieces) {
                QList<QTextLayout::FormatRange> ranges;
                ranges.reserve(static_cast<qsizetype>(pieces.size()));
                for (const Piece& piece : pieces)
                    ranges.append({piece.start, piece.length, look.formats[piece.format]});
                setDisplayFormats(block, ranges);
                // Neighbouring changed blocks grow into one stretch. Blocks 0 to 5 and 5 to 9 are
                // marked together as position 0, length 8; a changed block at 20 first flushes
                // that stretch and starts another.
                if (dirtyTo != blockStart) flushDirty();
                if (dirtyFrom < 0) dirtyFrom = blockStart;
                dirtyTo = next;
            }
            // The block takes ownership and deletes the record it held before, so applied must not
            // be used after this.
            block.setUserData(record);
            ++changed;
        }
        blockStart = next;
    }
    if (editing) cursor.endEditBlock();
    // The last block's length counts the document's closing separator, which cannot be marked.
    dirtyTo = std::min<qsizetype>(dirtyTo, document.characterCount());
    flushDirty();
    return changed;
}

// Sets the block formats that apply() deferred, as one edit. The positions are those of the text
// at that time, so the text must not change in between; the check only skips positions that now
// lie past the end.
void MarkdownStyler::applyParagraphs(QTextDocument& document, const ParagraphChanges& changes) {
    if (changes.empty()) return;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const auto& [position, format] : changes) {
        if (position >= document.characterCount()) continue;
        cursor.setPosition(position);
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
}

}  // namespace vantel
