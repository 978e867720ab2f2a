#pragma once
// A libavfilter graph description that grows one filter at a time and checks
// that every link label is produced exactly as often as it is consumed.
#include <map>
#include <string>
#include <utility>
#include <vector>

using FilterOptionList = std::vector<std::pair<std::string, std::string>>;
using FilterLabelList = std::vector<std::string>;

class FilterOptionSet {
public:
    // Appends "[in]...name=k=v:...[out]...;" and updates the label balance.
    // Nothing is escaped here: callers escape file names first.
    void AddFilter(const FilterLabelList& inputs, const std::string& name,
                   const FilterOptionList& options, const FilterLabelList& outputs);
    // Closes the chain against the graph's own open ends. Returns 0, or -22
    // (AVERROR(EINVAL)) when a label is unbalanced; out gets the text either way.
    [[nodiscard]] int Finish(const FilterLabelList& graphInputs, const FilterLabelList& graphOutputs, std::string& out);
    [[nodiscard]] int Finish(const FilterLabelList& graphInputs, const std::string& graphOutput, std::string& out);

    std::map<std::string, int32_t> labelBalance;
    std::string chain;
    FilterLabelList openInputs;
    FilterLabelList openOutputs;
};
