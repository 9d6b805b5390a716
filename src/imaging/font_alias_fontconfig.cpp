#include "font_alias.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace kestrix {

namespace {

// The family fontconfig matches a pattern to, as it would for drawing.
QString matched_family(const char* family) {
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                          &FcPatternDestroy);
    if (family != nullptr) {
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    }
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(
        FcFontMatch(nullptr, pattern.get(), &result), &FcPatternDestroy);
    FcChar8* name = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &name) != FcResultMatch) {
        return {};
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(name));
}

} // namespace

QString system_font_alias(const QString& family) {
    // An unknown name falls to the default font: that is no mapping of the name's own.
    static const QString fallback = matched_family(nullptr);
    const QString matched = matched_family(family.toUtf8().constData());
    return matched == fallback ? QString() : matched;
}

} // namespace kestrix
