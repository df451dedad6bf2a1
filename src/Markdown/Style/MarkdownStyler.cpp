#include "Markdown/Style/MarkdownStyler.h"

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

constexpr std::array<double, 6> headingScales{1.5, 1.3, 1.15, 1.05, 1.0, 0.95};

// Later passes override what earlier ones set.
int passOf(Tag tag) {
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
    return application.families().isEmpty() ? QStringList{application.family()} : application.families();
}

// A font that specifies only its families, pixel size and weight, so that merging it into a
// format keeps everything else (italic, colours) the earlier passes set.
QFont specifiedFont(const QStringList& families, double pixels, QFont::Weight weight) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(std::max(1, qRound(pixels)));
    font.setWeight(weight);
    return font;
}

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
    QHash<QString, qreal> prefixWidths;

    static LookCache& of(const EditorStyle& style, const EditorColors& colors) {
        static LookCache cache;
        const QFont application = QGuiApplication::font();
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
        ++generation;
        prefixWidths.clear();
        body = MarkdownStyler::bodyFont(style);
        formats[plainText] = QTextCharFormat();
        formats[plainText].setForeground(colors.text);
        for (int level = 1; level <= 6; ++level) {
            QTextCharFormat& format = formats[heading1 + level - 1];
            format = QTextCharFormat();
            format.setFont(MarkdownStyler::headingFont(style, level),
                           QTextCharFormat::FontPropertiesSpecifiedOnly);
        }
        formats[code] = QTextCharFormat();
        formats[code].setFont(MarkdownStyler::codeFont(style), QTextCharFormat::FontPropertiesSpecifiedOnly);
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

    qreal prefixWidth(const QString& prefix) {
        auto found = prefixWidths.constFind(prefix);
        if (found != prefixWidths.cend()) return *found;
        const qreal width = QFontMetricsF(body).horizontalAdvance(prefix);
        prefixWidths.insert(prefix, width);
        return width;
    }
};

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
    std::vector<Piece> pieces;
};

struct BlockPlan {
    Paragraph paragraph = Paragraph::body;
    qreal indent = 0;
    std::uint32_t firstPiece = 0;
    std::uint32_t pieceCount = 0;
};

QTextBlockFormat paragraphFormat(const EditorStyle& style, Paragraph paragraph, qreal indent) {
    QTextBlockFormat format = MarkdownStyler::baseBlockFormat(style);
    if (paragraph == Paragraph::code) format.setBottomMargin(0);
    if (paragraph == Paragraph::hanging) {
        format.setLeftMargin(indent);
        format.setTextIndent(-indent);
    }
    return format;
}

}  // namespace

double MarkdownStyler::headingScale(int level) {
    return headingScales[static_cast<std::size_t>(std::clamp(level, 1, 6) - 1)];
}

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
    format.setLineHeight(style.density.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    format.setBottomMargin(style.density.paragraphSpacing);
    format.setLeftMargin(0);
    format.setTextIndent(0);
    return format;
}

int MarkdownStyler::apply(const std::vector<MarkdownSpan>& spans, QTextDocument& document,
                          const EditorStyle& style, const EditorColors& colors,
                          const std::vector<TextRange>& misspelled, ParagraphChanges* deferred) {
    LookCache& look = LookCache::of(style, colors);
    if (document.defaultFont() != look.body) document.setDefaultFont(look.body);

    // The blocks with their ranges, read once: asking a block for its position walks the
    // document's tree, which a long note cannot afford once per span.
    std::vector<QTextBlock> blocks;
    std::vector<qsizetype> starts;
    blocks.reserve(static_cast<std::size_t>(document.blockCount()));
    starts.reserve(blocks.capacity() + 1);
    qsizetype position = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        blocks.push_back(block);
        starts.push_back(position);
        position += block.length();
    }
    starts.push_back(position);  // one past the last block's separator
    const qsizetype textLength = document.characterCount() - 1;
    const QString text = document.toRawText();
    auto endOf = [&](std::size_t index) { return starts[index + 1] - 1; };

    // Pieces in pass order, each tagged with its block, then grouped by block keeping that order.
    struct Tagged {
        std::uint32_t block;
        Piece piece;
    };
    std::vector<Tagged> tagged;
    tagged.reserve(blocks.size() + spans.size() + misspelled.size());
    std::vector<BlockPlan> plans(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto length = static_cast<int>(endOf(i) - starts[i]);
        if (length > 0) tagged.push_back({static_cast<std::uint32_t>(i), {0, length, plainText}});
    }
    auto addRange = [&](qsizetype location, qsizetype length, std::optional<std::uint8_t> format,
                        const MarkdownSpan::Kind* kind) {
        const qsizetype start = std::clamp<qsizetype>(location, 0, textLength);
        const qsizetype end = std::clamp<qsizetype>(location + length, start, textLength);
        if (end <= start) return;
        std::optional<qreal> indent;
        if (kind != nullptr && kind->tag == Tag::hangingPrefix)
            indent = look.prefixWidth(text.mid(start, end - start));
        auto at = std::upper_bound(starts.begin(), starts.end() - 1, start);
        for (auto index = static_cast<std::size_t>(at - starts.begin()) - 1;
             index < blocks.size() && starts[index] < end; ++index) {
            if (kind != nullptr && kind->tag == Tag::codeBlock) plans[index].paragraph = Paragraph::code;
            if (indent) {
                plans[index].paragraph = Paragraph::hanging;
                plans[index].indent = *indent;
            }
            const qsizetype from = std::max(start, starts[index]);
            const qsizetype to = std::min(end, endOf(index));
            if (format && to > from)
                tagged.push_back(
                    {static_cast<std::uint32_t>(index),
                     {static_cast<int>(from - starts[index]), static_cast<int>(to - from), *format}});
        }
    };
    for (int pass = 0; pass < 4; ++pass) {
        for (const MarkdownSpan& span : spans) {
            if (passOf(span.kind.tag) == pass)
                addRange(span.range.location, span.range.length, formatOf(span.kind), &span.kind);
        }
    }
    for (const TextRange& range : misspelled) addRange(range.location, range.length, spelling, nullptr);

    std::vector<Piece> pieces(tagged.size());
    for (const Tagged& entry : tagged) ++plans[entry.block].pieceCount;
    std::uint32_t offset = 0;
    for (BlockPlan& plan : plans) {
        plan.firstPiece = offset;
        offset += plan.pieceCount;
        plan.pieceCount = 0;
    }
    for (const Tagged& entry : tagged) {
        BlockPlan& plan = plans[entry.block];
        pieces[plan.firstPiece + plan.pieceCount++] = entry.piece;
    }

    int changed = 0;
    qsizetype dirtyFrom = -1;
    qsizetype dirtyTo = -1;
    auto flushDirty = [&] {
        if (dirtyFrom >= 0)
            document.markContentsDirty(static_cast<int>(dirtyFrom), static_cast<int>(dirtyTo - dirtyFrom));
        dirtyFrom = dirtyTo = -1;
    };
    QTextCursor cursor(&document);
    bool editing = false;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        QTextBlock& block = blocks[i];
        const BlockPlan& plan = plans[i];
        const auto* applied = static_cast<const AppliedStyle*>(block.userData());
        const auto first = pieces.begin() + plan.firstPiece;
        const auto last = first + plan.pieceCount;
        const bool sameLook = applied != nullptr && applied->generation == look.generation;
        const bool sameParagraph =
            sameLook && applied->paragraph == plan.paragraph && applied->indent == plan.indent;
        const bool samePieces =
            sameLook && std::equal(first, last, applied->pieces.begin(), applied->pieces.end());
        if (sameParagraph && samePieces) continue;

        auto* record = new AppliedStyle;
        record->generation = look.generation;
        record->paragraph = plan.paragraph;
        record->indent = plan.indent;
        record->pieces.assign(first, last);
        if (!sameParagraph && deferred != nullptr) {
            deferred->emplace_back(static_cast<int>(starts[i]),
                                   paragraphFormat(style, plan.paragraph, plan.indent));
        } else if (!sameParagraph) {
            if (!editing) {
                cursor.beginEditBlock();
                editing = true;
            }
            cursor.setPosition(static_cast<int>(starts[i]));
            cursor.setBlockFormat(paragraphFormat(style, plan.paragraph, plan.indent));
        }
        if (!samePieces) {
            QList<QTextLayout::FormatRange> ranges;
            ranges.reserve(plan.pieceCount);
            for (auto piece = first; piece != last; ++piece)
                ranges.append({piece->start, piece->length, look.formats[piece->format]});
            block.layout()->setFormats(ranges);
            if (dirtyTo != starts[i]) flushDirty();
            if (dirtyFrom < 0) dirtyFrom = starts[i];
            dirtyTo = starts[i + 1];
        }
        block.setUserData(record);
        ++changed;
    }
    if (editing) cursor.endEditBlock();
    // The last block's length counts the document's closing separator, which cannot be marked.
    dirtyTo = std::min<qsizetype>(dirtyTo, document.characterCount());
    flushDirty();
    return changed;
}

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
