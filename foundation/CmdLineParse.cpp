#include "CmdLineParse.h"

#include <vector>

CCmdLineParse::CCmdLineParse(int argc, const wchar_t* const* argv)
{
    for (int i = 1; i < argc && argv; ++i) {
        if (!argv[i]) continue;
        if (!m_cmdLine.empty()) m_cmdLine += L' ';
        m_cmdLine += argv[i];
    }
}

bool CCmdLineParse::parseText(const std::wstring& text)
{
    m_options.clear();
    std::vector<std::vector<std::wstring>> matches;
    if (!m_regex.fetchAll(matches, LR"((/\S+)\s*=(".+?"|\S*))", text)) {
        m_error.format(L"Err:无法解析命令行参数\r\n%s", text.c_str());
        return false;
    }
    for (const auto& m : matches) {
        if (m.size() != 3) {
            m_error.format(L"Err:参数有异常\r\n%s", m.empty() ? L"无" : m[0].c_str());
            return false;
        }
        std::wstring key = m[1];
        // Only A to Z change, as the C library's lower-casing does in the "C" locale.
        for (auto& c : key)
            if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        m_options[key] = m[2];
    }
    return true;
}

void CCmdLineParse::setOption(const std::wstring& key, const std::wstring& value)
{
    m_options[key] = value;
}

void CCmdLineParse::buildCmdLine(std::wstring& out) const
{
    out.clear();
    std::size_t left = m_options.size();
    for (const auto& [key, value] : m_options) {
        // The reader takes a quoted value up to the next double quote and knows no
        // escape, so a double quote inside a value would end it early and let the
        // rest pose as further options: every double quote is dropped.
        std::wstring clean;
        clean.reserve(value.size());
        for (wchar_t c : value)
            if (c != L'"') clean += c;
        out += key;
        out += L"=\"";
        out += clean;
        out += L'"';
        if (--left) out += L' ';
    }
}
