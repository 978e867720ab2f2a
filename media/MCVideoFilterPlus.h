#pragma once
// The picture steps of a re-encoded video stream as one libavfilter
// description: each builder appends a filter to the chain text, and
// ConfigureGraph parses the text into the graph behind the node-level steps of
// MCVideoFilter (subtitle burn-in), then configures the graph.
//
// Labels are the filter name plus a counter shared by every builder of the
// object ('yadif0', 'eq1', 'scale2'), so they never repeat within one chain.
// Builders return 0; they never test their arguments for neutral values.
#include <string>

#include "FilterOptionSet.h"
#include "MCVideoFilter.h"

class MCVideoFilterPlus : public MCVideoFilter {
public:
    MCVideoFilterPlus();
    virtual ~MCVideoFilterPlus();

    int AddDeinterlace();
    int AddColorBalance(double red, double green, double blue);
    int AddEq(double contrast, double brightness, double saturation);
    // Quarter and half turns become transpose or flips; other angles more than
    // a degree from 0 become rotate into the bounding box; the tracked size
    // follows.
    int AddRotate(double degrees);
    int AddRotate(const std::string& degrees);
    // Width and height are made even (rounded down).
    int AddCrop(int width, int height, int x, int y);
    int AddSetPts(double speed);
    int AddScale(int width, int height);
    int AddPad(int width, int height, int x, int y);
    // With a palette file the palette is read from it; otherwise it is made
    // from every frame.
    int AddPalette(bool hasPaletteFile, const std::string& paletteFile);
    int AddDrawText(const std::string& text, const std::string& fontFile, int fontSize, int x, int y);
    int AddMovieOverlay(const std::string& file, int width, int height, int x, int y);

    // Closes the chain against the graph's input "in" and the current label,
    // attaches it behind the last node and configures the graph. Returns the
    // graph, or null (unbalanced chain, rejected description, failed link or
    // configuration); an unbalanced chain leaves the graph untouched.
    AVFilterGraph* ConfigureGraph();

    FilterOptionSet m_chain;
    std::string m_currentLabel = "in";
    int32_t m_labelCounter = 0;
    std::string m_description;  // the closed chain, kept after ConfigureGraph

private:
    std::string NextLabel(const char* filter);
    // Appends one filter that reads the current label and becomes it.
    void Append(const char* filter, const FilterOptionList& options);
};
