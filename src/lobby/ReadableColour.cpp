#include "ReadableColour.h"

#include <algorithm>
#include <cmath>

namespace marlix {

namespace {

// What body text needs, and what a changed colour aims at: a shade more, so that the colour still
// reads once a screen of 8 bits per channel rounds it.
constexpr double kReadable = 4.5;
constexpr double kAimed = 4.55;
// The luminance against which black and white have the same contrast: on a brighter background a
// colour is darkened, on a darker one lightened.
constexpr double kMiddleLuminance = 0.179;

double linear(double channel)
{
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

} // namespace

double contrastRatio(const QColor& first, const QColor& second)
{
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableOn(const QColor& colour, const QColor& background)
{
    if (contrastRatio(colour, background) >= kReadable)
        return colour;
    const QColor hsl = colour.toHsl();
    const float hue = hsl.hslHueF();
    const float saturation = hsl.hslSaturationF();
    const bool darken = luminance(background) > kMiddleLuminance;
    // The lightness nearest the colour's own that reads; the far end (black or white) always does.
    float reads = darken ? 0.0f : 1.0f;
    float fails = hsl.lightnessF();
    for (int step = 0; step < 16; ++step) {
        const float middle = (reads + fails) / 2;
        if (contrastRatio(QColor::fromHslF(hue, saturation, middle), background) >= kAimed)
            reads = middle;
        else
            fails = middle;
    }
    return QColor::fromHslF(hue, saturation, reads).toRgb().rgb();
}

} // namespace marlix
