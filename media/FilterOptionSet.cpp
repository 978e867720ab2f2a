/*
 * Builds the graph text filter by filter and keeps one counter per label, raised for a filter's
 * input and lowered for its output. Finish applies the graph's own ends the opposite way round, so
 * a matched label ends at 0. It changes the counters, so a second call would count the ends again.
 */
#include "FilterOptionSet.h"

void FilterOptionSet::AddFilter(const FilterLabelList& inputs, const std::string& name,
                                const FilterOptionList& options, const FilterLabelList& outputs)
{
    std::string text;
    for (const auto& l : inputs) {
        text += "[" + l + "]";
        ++labelBalance[l];
    }
    // Input "in", name "scale", options w=640 and h=360 and output "out" append
    // "[in]scale=w=640:h=360[out];". An option with an empty key adds its value alone.
    text += name;
    if (!options.empty()) {
        text += "=";
        for (size_t i = 0; i < options.size(); ++i) {
            if (i)
                text += ":";
            if (options[i].first.empty())
                text += options[i].second;
            else
                text += options[i].first + "=" + options[i].second;
        }
    }
    for (const auto& l : outputs) {
        text += "[" + l + "]";
        --labelBalance[l];
    }
    chain += text + ";";
}

int FilterOptionSet::Finish(const FilterLabelList& graphInputs, const FilterLabelList& graphOutputs, std::string& out)
{
    if (labelBalance.empty()) {
        out.clear();
        openInputs.clear();
        openOutputs.clear();
        return 0;
    }
    for (const auto& l : graphInputs)
        --labelBalance[l];
    for (const auto& l : graphOutputs)
        ++labelBalance[l];
    int result = 0;
    for (const auto& [label, count] : labelBalance)
        if (count != 0)
            result = -22;
    // Drops the final ";" that AddFilter leaves.
    out = chain.empty() ? std::string() : chain.substr(0, chain.size() - 1);
    openInputs = graphInputs;
    openOutputs = graphOutputs;
    return result;
}

int FilterOptionSet::Finish(const FilterLabelList& graphInputs, const std::string& graphOutput, std::string& out)
{
    return Finish(graphInputs, FilterLabelList{graphOutput}, out);
}
