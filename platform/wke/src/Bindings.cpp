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

std::string BindingScript(const std::string& name, const char* eventName)
{
    // Arguments travel as text: undefined and null as empty text, the rest by String().
    return "window." + name +
           " = function() { var a = ['" + name + "'];"
           " for (var i = 0; i < arguments.length; ++i) {"
           " var v = arguments[i]; a.push(v === undefined || v === null ? '' : String(v)); }"
           " document.dispatchEvent(new CustomEvent('" + eventName + "', {detail: JSON.stringify(a)})); };";
}

std::string RelayScript(const char* eventName, const char* handlerName)
{
    // Only text crosses between the page's world and this one.
    return std::string("document.addEventListener('") + eventName +
           "', function(e) { if (typeof e.detail !== 'string') return;"
           " var a; try { a = JSON.parse(e.detail); } catch (x) { return; }"
           " if (!Array.isArray(a) || a.length === 0) return;"
           " window.webkit.messageHandlers." + handlerName +
           ".postMessage([String(location.href)].concat(a.map(String))); }, true);";
}

}  // namespace wke
