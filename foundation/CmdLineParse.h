#pragma once
// An ordered map of command-line options in the form /key=value: parsed out of a
// command line, and written back out as one. The text built here is one argument
// for a program started with an argument vector; nothing hands it to a shell.
#include <map>
#include <string>

#include "UniteBase.h"

class CCmdLineParse : public CUniteBase {
public:
    CCmdLineParse() = default;
    // The command line is argv[1..] joined with one space; argv[0] is skipped.
    CCmdLineParse(int argc, const wchar_t* const* argv);
    ~CCmdLineParse() override = default;

    // parseText of the stored command line.
    bool parse() { return parseText(m_cmdLine); }
    // Rebuilds the map from the /key=value pairs of text (keys lower-cased). False,
    // with the error text set, when no pair is found or a match is malformed.
    bool parseText(const std::wstring& text);
    // Stores value under key unchanged; a later call with the same key replaces it.
    void setOption(const std::wstring& key, const std::wstring& value);
    // key="value" pairs in ascending key order separated by one space. Double quotes
    // are removed from the values, so no value can end its quotes early.
    void buildCmdLine(std::wstring& out) const;
    std::wstring buildCmdLine() const { std::wstring s; buildCmdLine(s); return s; }

    const std::map<std::wstring, std::wstring>& options() const { return m_options; }
    const std::wstring& cmdLine() const { return m_cmdLine; }

private:
    std::wstring m_cmdLine;
    CRegExW m_regex;
    std::map<std::wstring, std::wstring> m_options;
};
