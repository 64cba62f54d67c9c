/*
 * Builds an SVG document as one growing string: each shape call appends its element to body, and
 * finish wraps the result in the header and closing tag. Coordinates pass through svgNumber, which
 * fixes their printed form. Elements paint in the order of the calls, so backgrounds must be drawn
 * before what lies on them.
 */
#include "tools/figures/svg.h"

#include <cmath>
#include <cstdio>

namespace {

// One pass over the input, so the ampersands it inserts are not escaped again: "a<b" becomes
// "a&lt;b". Only text content comes through here; colours and anchors are written as given.
std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string attr(const char* name, double value) { return std::string(" ") + name + "=\"" + svgNumber(value) + "\""; }

} // namespace

std::string svgNumber(double value)
{
    char text[32];
    // Rounding first lets the zero test catch small negatives: -0.04 rounds to -0.0, which equals
    // 0 and is replaced by 0.0, so no sign is printed.
    const double rounded = std::round(value * 10) / 10;
    std::snprintf(text, sizeof text, "%.1f", rounded == 0 ? 0.0 : rounded);
    return text;
}

// In each initializer the outer name is the member and the inner one the parameter.
Svg::Svg(double width, double height) : width(width), height(height) {}

void Svg::rect(double x, double y, double w, double h, const std::string& fill, const std::string& stroke)
{
    body += "<rect" + attr("x", x) + attr("y", y) + attr("width", w) + attr("height", h) + " fill=\"" + fill +
            "\" stroke=\"" + stroke + "\"/>\n";
}

// The parameter width hides the member of that name, so this is the stroke's width, not the
// figure's.
void Svg::line(double x1, double y1, double x2, double y2, const std::string& stroke, double width, bool dashed)
{
    body += "<line" + attr("x1", x1) + attr("y1", y1) + attr("x2", x2) + attr("y2", y2) + " stroke=\"" + stroke +
            "\"" + attr("stroke-width", width) + (dashed ? " stroke-dasharray=\"4 3\"" : "") + "/>\n";
}

void Svg::arrow(double x1, double y1, double x2, double y2, const std::string& stroke, bool dashed)
{
    line(x1, y1, x2, y2, stroke, 1.2, dashed);
    const double length = std::hypot(x2 - x1, y2 - y1);
    // Without a direction the division below would be 0 / 0 and print NaN coordinates, so a
    // zero-length arrow gets no head.
    if (length == 0)
        return;
    const double ux = (x2 - x1) / length, uy = (y2 - y1) / length;
    // The head's base lies 8 units back along the shaft, its corners 4 to each side: an arrow
    // going right to (100, 50) gets corners (92, 54) and (92, 46).
    const double bx = x2 - 8 * ux, by = y2 - 8 * uy;
    body += "<polygon points=\"" + svgNumber(x2) + "," + svgNumber(y2) + " " + svgNumber(bx - 4 * uy) + "," +
            svgNumber(by + 4 * ux) + " " + svgNumber(bx + 4 * uy) + "," + svgNumber(by - 4 * ux) + "\" fill=\"" +
            stroke + "\"/>\n";
}

void Svg::polyline(const std::vector<std::pair<double, double>>& points, const std::string& stroke, double width)
{
    body += "<polyline fill=\"none\" stroke=\"" + stroke + "\"" + attr("stroke-width", width) + " points=\"";
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0)
            body += ' ';
        body += svgNumber(points[i].first) + "," + svgNumber(points[i].second);
    }
    body += "\"/>\n";
}

void Svg::circle(double x, double y, double r, const std::string& fill, const std::string& stroke)
{
    body += "<circle" + attr("cx", x) + attr("cy", y) + attr("r", r) + " fill=\"" + fill + "\" stroke=\"" + stroke +
            "\"/>\n";
}

void Svg::text(double x, double y, const std::string& content, double size, const std::string& anchor,
               const std::string& fill, bool bold, bool mono)
{
    body += "<text" + attr("x", x) + attr("y", y) + attr("font-size", size) + " text-anchor=\"" + anchor +
            "\" fill=\"" + fill + "\"" + (bold ? " font-weight=\"bold\"" : "") +
            (mono ? " font-family=\"monospace\"" : "") + ">" + escaped(content) + "</text>\n";
}

std::string Svg::finish()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"" +
           attr("width", width) + attr("height", height) + " viewBox=\"0 0 " + svgNumber(width) + " " +
           svgNumber(height) + "\" font-family=\"sans-serif\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" +
           body + "</svg>\n";
}
