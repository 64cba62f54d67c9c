// A small SVG writer for the figures of docs/: shapes, text and arrows with
// coordinates printed to one decimal, so the same figure gives the same bytes.
#pragma once

#include <string>
#include <utility>
#include <vector>

class Svg {
public:
    Svg(double width, double height);

    void rect(double x, double y, double w, double h, const std::string& fill, const std::string& stroke = "#333");
    void line(double x1, double y1, double x2, double y2, const std::string& stroke, double width = 1,
              bool dashed = false);
    // A line with an arrow head at (x2, y2).
    void arrow(double x1, double y1, double x2, double y2, const std::string& stroke = "#333", bool dashed = false);
    void polyline(const std::vector<std::pair<double, double>>& points, const std::string& stroke, double width);
    void circle(double x, double y, double r, const std::string& fill, const std::string& stroke = "#333");
    // anchor: "start", "middle" or "end"; text is escaped.
    void text(double x, double y, const std::string& text, double size = 12, const std::string& anchor = "start",
              const std::string& fill = "#222", bool bold = false, bool mono = false);

    std::string finish();

private:
    std::string body;
    double width, height;
};

// One decimal, no "-0.0".
std::string svgNumber(double value);
