/*
 * Turns CSS presentation values into forms Qt SVG reads, and parses CSS colours into QColor. Both
 * public functions share one parser, which tries hex with alpha and then the functional notations,
 * and yields opaque channels with the alpha held apart. The rewriting function moves that alpha
 * into the matching opacity property, while css_colour puts it back into the QColor. Rewriting
 * takes two passes over the declarations, fonts and opacity percentages first and colours second.
 * A colour the parser does not recognise is left as it stands.
 */
#include "svg_style.h"

#include "font_alias.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace kestrix {

namespace {

struct ColourProperty {
    QLatin1StringView colour;
    QLatin1StringView opacity; // empty: the property has no opacity of its own
};

// Where the opacity name is empty, the colour is still rewritten but its alpha has nowhere to go
// and is dropped.
constexpr std::array<ColourProperty, 6> COLOUR_PROPERTIES{{
    {QLatin1StringView("fill"), QLatin1StringView("fill-opacity")},
    {QLatin1StringView("stroke"), QLatin1StringView("stroke-opacity")},
    {QLatin1StringView("stop-color"), QLatin1StringView("stop-opacity")},
    {QLatin1StringView("flood-color"), QLatin1StringView("flood-opacity")},
    {QLatin1StringView("lighting-color"), QLatin1StringView()},
    {QLatin1StringView("color"), QLatin1StringView()},
}};

constexpr std::array<QLatin1StringView, 5> OPACITY_PROPERTIES{
    QLatin1StringView("opacity"), QLatin1StringView("fill-opacity"),
    QLatin1StringView("stroke-opacity"), QLatin1StringView("stop-opacity"),
    QLatin1StringView("flood-opacity")};

// The alpha, from 0 to 1, stays out of rgb, so that rgb.name() gives plain #RRGGBB.
struct Colour {
    QColor rgb;
    double alpha = 1;
};

// A number, or a percentage of `whole`.
std::optional<double> amount(QString text, double whole) {
    // The sign must be the last character, so callers pass trimmed text. With a whole of 255,
    // "50%" gives 127.5 and "50" stays 50.
    const bool percent = text.endsWith(u'%');
    if (percent) {
        text.chop(1);
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return percent ? value / 100 * whole : value;
}

double clamped(double value, double high) {
    return std::clamp(value, 0.0, high);
}

// rgb(), rgba(), hsl(), hsla() in their comma and space forms, alpha after a comma or a slash.
std::optional<Colour> functional_colour(const QString& value) {
    static const QRegularExpression form(QStringLiteral("^\\s*(rgba?|hsla?)\\(([^)]*)\\)\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(value);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // A run of spaces, commas and slashes counts as one separator, so "1 2 3 / 50%" and
    // "1,2,3,0.5" both split into four parts.
    static const QRegularExpression separators(QStringLiteral("[\\s,/]+"));
    const QStringList parts = match.captured(2).trimmed().split(separators, Qt::SkipEmptyParts);
    // The number of parts decides whether there is an alpha, not the function's name: rgb() may
    // carry one and rgba() may lack it.
    if (parts.size() != 3 && parts.size() != 4) {
        return std::nullopt;
    }
    Colour colour;
    if (parts.size() == 4) {
        const auto alpha = amount(parts[3], 1);
        if (!alpha) {
            return std::nullopt;
        }
        colour.alpha = clamped(*alpha, 1);
    }
    if (match.captured(1).startsWith(u'h', Qt::CaseInsensitive)) {
        QString hue = parts[0];
        // Only degrees are understood. Any other unit stays in the text, fails to parse as a
        // number and rejects the whole colour.
        hue.remove(QStringLiteral("deg"), Qt::CaseInsensitive);
        const auto h = amount(hue, 360);
        const auto s = amount(parts[1], 1);
        const auto l = amount(parts[2], 1);
        if (!h || !s || !l) {
            return std::nullopt;
        }
        // fmod keeps the sign of its argument, hence the added turn and the second fmod: -90
        // becomes 270, then 0.75, and 450 becomes 90, then 0.25. fromHslF needs a hue within 0 to
        // 1.
        const double turn = std::fmod(std::fmod(*h, 360) + 360, 360) / 360;
        colour.rgb = QColor::fromHslF(float(turn), float(clamped(*s, 1)), float(clamped(*l, 1)));
        return colour;
    }
    std::array<int, 3> channels{};
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const auto channel = amount(parts[qsizetype(i)], 255);
        if (!channel) {
            return std::nullopt;
        }
        // Clamped before rounding, so out-of-range channels still make a valid QColor; 50% is
        // 127.5 and rounds to 128.
        channels[i] = int(std::lround(clamped(*channel, 255)));
    }
    colour.rgb = QColor(channels[0], channels[1], channels[2]);
    return colour;
}

// #RGBA and #RRGGBBAA, which Qt reads as #AARRGGBB or not at all.
std::optional<Colour> hex_alpha_colour(const QString& value) {
    static const QRegularExpression form(
        QStringLiteral("^\\s*#([0-9a-fA-F]{4}|[0-9a-fA-F]{8})\\s*$"));
    const QRegularExpressionMatch match = form.match(value);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QString digits = match.captured(1);
    if (digits.size() == 4) {
        // Each short digit is doubled, as in CSS: f008 becomes ff000088.
        digits = QString(digits[0]) + digits[0] + digits[1] + digits[1] + digits[2] + digits[2] +
                 digits[3] + digits[3];
    }
    // The pattern has already ensured eight hex digits, which fit 32 bits, so the conversion needs
    // no check.
    const uint rgba = digits.toUInt(nullptr, 16);
    return Colour{QColor(int(rgba >> 24), int(rgba >> 16 & 0xff), int(rgba >> 8 & 0xff)),
                  (rgba & 0xff) / 255.0};
}

// Empty for names, #RGB and #RRGGBB as well, which callers leave alone or hand to QColor.
std::optional<Colour> foreign_colour(const QString& value) {
    if (auto colour = hex_alpha_colour(value)) {
        return colour;
    }
    return functional_colour(value);
}

// Four significant digits: 136/255 is written 0.5333.
QString number_text(double value) {
    return QString::number(value, 'g', 4);
}

// The pointer leads into the list itself, so it must not be used after something is appended.
StyleDeclaration* find(StyleDeclarations& declarations, QLatin1StringView name) {
    const auto found = std::find_if(declarations.begin(), declarations.end(),
                                    [name](const StyleDeclaration& d) { return d.name == name; });
    return found == declarations.end() ? nullptr : &*found;
}

// The first family of a list the system has, or maps to a family it has, else the first generic
// family as the system resolves it; the list unchanged when neither is there.
QString font_family(const QString& list) {
    static const QHash<QString, QFont::StyleHint> generic{
        {QStringLiteral("serif"), QFont::Serif},
        {QStringLiteral("sans-serif"), QFont::SansSerif},
        {QStringLiteral("monospace"), QFont::Monospace},
        {QStringLiteral("cursive"), QFont::Cursive},
        {QStringLiteral("fantasy"), QFont::Fantasy},
        {QStringLiteral("system-ui"), QFont::System}};
    // Fonts are known only to a graphical application, the one that can draw text at all.
    if (!list.contains(u',') || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return list;
    }
    for (QString family : list.split(u',')) {
        family = family.trimmed();
        family.remove(u'"');
        family.remove(u'\'');
        // A generic name ends the search, since the style hint resolves it to some real family;
        // names after it are not tried.
        if (const auto hint = generic.constFind(family.toLower()); hint != generic.cend()) {
            QFont font(family);
            font.setStyleHint(*hint);
            return QFontInfo(font).family();
        }
        if (QFontDatabase::hasFamily(family)) {
            return family;
        }
        if (const QString alias = system_font_alias(family);
            !alias.isEmpty() && QFontDatabase::hasFamily(alias)) {
            return alias;
        }
    }
    return list;
}

} // namespace

void normalise_style(StyleDeclarations& declarations) {
    for (StyleDeclaration& declaration : declarations) {
        if (declaration.name == u"font-family") {
            declaration.value = font_family(declaration.value);
        } else if (std::find(OPACITY_PROPERTIES.begin(), OPACITY_PROPERTIES.end(),
                             declaration.name) != OPACITY_PROPERTIES.end() &&
                   declaration.value.trimmed().endsWith(u'%')) {
            // "50%" becomes 0.5; a percentage that does not parse counts as 1, fully opaque.
            declaration.value = number_text(amount(declaration.value.trimmed(), 1).value_or(1));
        }
    }
    for (const ColourProperty& property : COLOUR_PROPERTIES) {
        StyleDeclaration* declaration = find(declarations, property.colour);
        if (declaration == nullptr) {
            continue;
        }
        // Other casings are brought to the exact spelling; the exact one falls through and stays
        // unchanged.
        if (declaration->value.trimmed().compare(u"currentColor", Qt::CaseInsensitive) == 0 &&
            declaration->value != u"currentColor") {
            declaration->value = QStringLiteral("currentColor");
            continue;
        }
        const std::optional<Colour> colour = foreign_colour(declaration->value);
        if (!colour) {
            continue;
        }
        declaration->value = colour->rgb.name();
        if (colour->alpha == 1 || property.opacity.isEmpty()) {
            continue;
        }
        // The colour's alpha and the element's own opacity multiply.
        if (StyleDeclaration* opacity = find(declarations, property.opacity)) {
            // An alpha of 0.5 with an opacity of 0.5 gives 0.25. An opacity that does not parse
            // counts as 1, leaving the colour's alpha alone.
            opacity->value =
                number_text(colour->alpha * amount(opacity->value.trimmed(), 1).value_or(1));
        } else {
            // Appending may move the list's storage, so this comes after the last use of the
            // declaration pointer.
            declarations.append({QString(property.opacity), number_text(colour->alpha)});
        }
    }
}

std::optional<QColor> css_colour(const QString& value) {
    if (const std::optional<Colour> colour = foreign_colour(value)) {
        QColor out = colour->rgb;
        out.setAlphaF(float(colour->alpha));
        return out;
    }
    const QString name = value.trimmed();
    if (name.compare(u"transparent", Qt::CaseInsensitive) == 0) {
        return QColor(0, 0, 0, 0);
    }
    // currentColor and url() have no colour of their own here, and "none" fails the name check.
    // Hex with alpha was taken above, so Qt never reads its leading pair as alpha.
    if (name.compare(u"currentColor", Qt::CaseInsensitive) == 0 ||
        name.startsWith(u"url", Qt::CaseInsensitive) || !QColor::isValidColorName(name)) {
        return std::nullopt;
    }
    return QColor(name);
}

} // namespace kestrix
