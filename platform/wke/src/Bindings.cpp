// The process-wide table of bound functions and the values of one call.
#include "Bindings.h"

#include <cctype>

namespace wke {

namespace {

std::vector<Binding>& Table()
{
    static std::vector<Binding> table;
    return table;
}

bool IsIdentifier(const std::string& name)
{
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$') return false;
    return true;
}

}  // namespace

bool AddBinding(const Binding& binding)
{
    if (!binding.fn || !IsIdentifier(binding.name)) return false;
    for (auto& b : Table())
        if (b.name == binding.name) {
            b = binding;
            return true;
        }
    Table().push_back(binding);
    return true;
}

const std::vector<Binding>& Bindings() { return Table(); }

void ClearBindings() { Table().clear(); }

bool CallBinding(wkeWebView view, const std::string& name, std::vector<std::wstring> args)
{
    for (const auto& b : Table()) {
        if (b.name != name) continue;
        // A copy: the function may bind others, which moves the table.
        Binding call = b;
        jsExecStateImpl state{view, std::move(args)};
        call.fn(&state, call.param);  // the page gets undefined whatever the function answers
        return true;
    }
    return false;
}

std::string BindingScript(const std::string& name, const char* handlerName)
{
    // Arguments travel as text: undefined and null as empty text, the rest by String().
    return "window." + name +
           " = function() { var a = ['" + name + "'];"
           " for (var i = 0; i < arguments.length; ++i) {"
           " var v = arguments[i]; a.push(v === undefined || v === null ? '' : String(v)); }"
           " window.webkit.messageHandlers." + handlerName + ".postMessage(a); };";
}

}  // namespace wke
