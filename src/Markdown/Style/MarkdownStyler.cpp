#include "Markdown/Style/MarkdownStyler.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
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

bool sameParagraph(const QTextBlockFormat& a, const QTextBlockFormat& b) {
    return a.lineHeight() == b.lineHeight() && a.lineHeightType() == b.lineHeightType() &&
           a.bottomMargin() == b.bottomMargin() && a.leftMargin() == b.leftMargin() &&
           a.textIndent() == b.textIndent();
}

// The formats of one restyle, made once per call.
struct KindFormats {
    const EditorStyle& style;
    const EditorColors& colors;
    QFont body;
    std::array<std::optional<QTextCharFormat>, 6> headings;
    QTextCharFormat code;
    QTextCharFormat bold, italic, strike, accent, quiet, dim, link;

    KindFormats(const EditorStyle& style, const EditorColors& colors)
        : style(style), colors(colors), body(MarkdownStyler::bodyFont(style)) {
        code.setFont(MarkdownStyler::codeFont(style), QTextCharFormat::FontPropertiesSpecifiedOnly);
        code.setFontItalic(false);
        code.setBackground(colors.fade(MarkdownStyler::codeShade));
        bold.setFontWeight(QFont::Bold);
        italic.setFontItalic(true);
        strike.setFontStrikeOut(true);
        accent.setForeground(colors.accent);
        quiet.setForeground(colors.fade(MarkdownStyler::quietText));
        dim.setForeground(colors.fade(MarkdownStyler::punctuation));
        link.setForeground(colors.accent);
        link.setFontUnderline(true);
    }

    const QTextCharFormat& heading(int level) {
        const int index = std::clamp(level, 1, 6) - 1;
        if (!headings[index]) {
            QTextCharFormat format;
            format.setFont(MarkdownStyler::headingFont(style, level),
                           QTextCharFormat::FontPropertiesSpecifiedOnly);
            headings[index] = format;
        }
        return *headings[index];
    }

    const QTextCharFormat* character(const MarkdownSpan::Kind& kind) {
        switch (kind.tag) {
            case Tag::heading:
                return &heading(kind.level);
            case Tag::codeBlock:
            case Tag::inlineCode:
                return &code;
            case Tag::blockquote:
            case Tag::taskDone:
                return &quiet;
            case Tag::bold:
                return &bold;
            case Tag::italic:
                return &italic;
            case Tag::strike:
                return &strike;
            case Tag::taskBox:
            case Tag::listMarker:
            case Tag::quoteMarker:
                return &accent;
            case Tag::linkText:
                return &link;
            case Tag::linkTarget:
            case Tag::rule:
            case Tag::syntax:
                return &dim;
            case Tag::hangingPrefix:
                return nullptr;
        }
        return nullptr;
    }
};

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

std::vector<MarkdownStyler::BlockStyle> MarkdownStyler::blockStyles(
    const std::vector<MarkdownSpan>& spans, const QTextDocument& document, const EditorStyle& style,
    const EditorColors& colors, const std::vector<TextRange>& misspelled) {
    KindFormats formats(style, colors);
    const QTextBlockFormat base = baseBlockFormat(style);
    QTextCharFormat plain;
    plain.setForeground(colors.text);

    std::vector<BlockStyle> result(static_cast<std::size_t>(document.blockCount()));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        BlockStyle& target = result[static_cast<std::size_t>(block.blockNumber())];
        target.block = base;
        const int length = block.length() - 1;
        if (length > 0) target.ranges.append({0, length, plain});
    }

    // The text's length, without the document's closing paragraph separator.
    const qsizetype textLength = document.characterCount() - 1;
    const QFontMetricsF bodyMetrics(formats.body);
    const QString text = document.toRawText();
    for (int pass = 0; pass < 4; ++pass) {
        for (const MarkdownSpan& span : spans) {
            if (passOf(span.kind.tag) != pass) continue;
            const qsizetype start = std::clamp<qsizetype>(span.range.location, 0, textLength);
            const qsizetype end = std::clamp<qsizetype>(span.range.end(), start, textLength);
            if (end <= start) continue;
            const QTextCharFormat* character = formats.character(span.kind);
            for (QTextBlock block = document.findBlock(static_cast<int>(start));
                 block.isValid() && block.position() < end; block = block.next()) {
                BlockStyle& target = result[static_cast<std::size_t>(block.blockNumber())];
                const qsizetype blockStart = block.position();
                const qsizetype from = std::max(start, blockStart);
                const qsizetype to = std::min(end, blockStart + block.length() - 1);
                if (span.kind.tag == Tag::codeBlock) target.block.setBottomMargin(0);
                if (span.kind.tag == Tag::hangingPrefix) {
                    const qreal width = bodyMetrics.horizontalAdvance(text.mid(start, end - start));
                    target.block.setBottomMargin(style.density.paragraphSpacing);
                    target.block.setLeftMargin(width);
                    target.block.setTextIndent(-width);
                }
                if (character != nullptr && to > from) {
                    target.ranges.append(
                        {static_cast<int>(from - blockStart), static_cast<int>(to - from), *character});
                }
            }
        }
    }
    QTextCharFormat spelling;
    spelling.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    spelling.setUnderlineColor(QColor(0xE0, 0x33, 0x2B));
    for (const TextRange& range : misspelled) {
        const qsizetype start = std::clamp<qsizetype>(range.location, 0, textLength);
        const qsizetype end = std::clamp<qsizetype>(range.end(), start, textLength);
        for (QTextBlock block = document.findBlock(static_cast<int>(start));
             block.isValid() && block.position() < end; block = block.next()) {
            const qsizetype from = std::max<qsizetype>(start, block.position());
            const qsizetype to = std::min<qsizetype>(end, block.position() + block.length() - 1);
            if (to > from)
                result[static_cast<std::size_t>(block.blockNumber())].ranges.append(
                    {static_cast<int>(from - block.position()), static_cast<int>(to - from), spelling});
        }
    }
    return result;
}

int MarkdownStyler::apply(const std::vector<MarkdownSpan>& spans, QTextDocument& document,
                          const EditorStyle& style, const EditorColors& colors,
                          const std::vector<TextRange>& misspelled) {
    const QFont body = bodyFont(style);
    if (document.defaultFont() != body) document.setDefaultFont(body);

    const std::vector<BlockStyle> styles = blockStyles(spans, document, style, colors, misspelled);
    int changed = 0;
    int dirtyFrom = -1;
    int dirtyTo = -1;
    auto flushDirty = [&] {
        if (dirtyFrom >= 0) document.markContentsDirty(dirtyFrom, dirtyTo - dirtyFrom);
        dirtyFrom = dirtyTo = -1;
    };

    QTextCursor cursor(&document);
    bool editing = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const BlockStyle& wanted = styles[static_cast<std::size_t>(block.blockNumber())];
        bool blockChanged = false;
        if (!sameParagraph(block.blockFormat(), wanted.block)) {
            if (!editing) {
                cursor.beginEditBlock();
                editing = true;
            }
            cursor.setPosition(block.position());
            cursor.setBlockFormat(wanted.block);
            blockChanged = true;
        }
        QTextLayout* layout = block.layout();
        if (layout != nullptr && layout->formats() != wanted.ranges) {
            layout->setFormats(wanted.ranges);
            if (dirtyTo != block.position()) flushDirty();
            if (dirtyFrom < 0) dirtyFrom = block.position();
            dirtyTo = block.position() + block.length();
            blockChanged = true;
        }
        if (blockChanged) ++changed;
    }
    if (editing) cursor.endEditBlock();
    // The last block's length counts the document's closing separator, which cannot be marked.
    if (dirtyTo > document.characterCount()) dirtyTo = document.characterCount();
    flushDirty();
    return changed;
}

}  // namespace vantel
