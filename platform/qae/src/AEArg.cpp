/*
 * Keeps named values in an ordered map and converts between kinds when they are read. The setters
 * meet in Set and lookups by name in Find, so the null-name checks sit in those two places.
 * GetFloat goes through GetDouble and GetInt through GetInt64, so each pair shares one set of
 * conversions. Merging walks the source by index, then asks for each name's kind and value.
 */
#include "AEArg.h"

#include <iterator>
#include <limits>

namespace QAE {

int AEArg::CopyFrom(const IAEArg* src)
{
    if (src == this) return 0;
    // The new set is built aside and then swapped in, so names missing from src disappear here,
    // unlike with MergeFrom. A null src merges nothing and leaves this set empty.
    AEArg copy;
    copy.MergeFrom(src);
    m_values.swap(copy.m_values);
    return 0;
}

// Values are copied one by one through the interface, so a set of another
// implementation could be merged as well; ours is the only one today.
void AEArg::MergeFrom(const IAEArg* src)
{
    if (!src || src == this) return;
    for (int i = 0, n = src->Count(); i < n; ++i) {
        const char* name = src->NameAt(i);
        if (!name) continue;
        // The stored kind picks the setter, so a value keeps its kind: an int32 5 arrives as
        // int32, not as int64 or float.
        switch (src->GetKind(name)) {
        case AE_ARG_STRING: { const char* s = ""; src->GetString(name, &s); SetString(name, s); break; }
        case AE_ARG_BOOL: { bool b = false; src->GetBool(name, &b); SetBool(name, b); break; }
        case AE_ARG_FLOAT: { float f = 0; src->GetFloat(name, &f); SetFloat(name, f); break; }
        case AE_ARG_INT64: { int64_t v = 0; src->GetInt64(name, &v); SetInt64(name, v); break; }
        case AE_ARG_INT: { int32_t v = 0; src->GetInt(name, &v); SetInt(name, v); break; }
        case AE_ARG_NONE: break;
        }
    }
}

int AEArg::Set(const char* name, Value v)
{
    if (!name) return -1;
    // An existing name loses its old kind along with its old value.
    m_values.insert_or_assign(std::string(name), std::move(v));
    return 0;
}

// The explicit std::string selects the text alternative of the variant; null text is stored as an
// empty string.
int AEArg::SetString(const char* name, const char* value) { return Set(name, std::string(value ? value : "")); }
int AEArg::SetBool(const char* name, bool value) { return Set(name, value); }
int AEArg::SetFloat(const char* name, float value) { return Set(name, value); }
int AEArg::SetInt64(const char* name, int64_t value) { return Set(name, value); }
int AEArg::SetInt(const char* name, int32_t value) { return Set(name, value); }

const AEArg::Value* AEArg::Find(const char* name) const
{
    if (!name) return nullptr;
    auto it = m_values.find(std::string_view(name));
    return it == m_values.end() ? nullptr : &it->second;
}

AEArgKind AEArg::GetKind(const char* name) const
{
    const Value* v = Find(name);
    if (!v) return AE_ARG_NONE;
    // The cases follow the order of the types in Value, so reordering that list means renumbering
    // here.
    switch (v->index()) {
    case 0: return AE_ARG_STRING;
    case 1: return AE_ARG_BOOL;
    case 2: return AE_ARG_FLOAT;
    case 3: return AE_ARG_INT64;
    default: return AE_ARG_INT;
    }
}

bool AEArg::GetString(const char* name, const char** value) const
{
    const Value* v = Find(name);
    if (!v || !value) return false;
    // The text still belongs to the set; the pointer lasts until this entry is overwritten or the
    // set is destroyed.
    if (const auto* s = std::get_if<std::string>(v)) { *value = s->c_str(); return true; }
    return false;
}

bool AEArg::GetBool(const char* name, bool* value) const
{
    const Value* v = Find(name);
    if (!v || !value) return false;
    if (const auto* b = std::get_if<bool>(v)) { *value = *b; return true; }
    // An integer 2 reads as true, but a stored float or string is refused.
    if (const auto* i = std::get_if<int64_t>(v)) { *value = *i != 0; return true; }
    if (const auto* i = std::get_if<int32_t>(v)) { *value = *i != 0; return true; }
    return false;
}

bool AEArg::GetDouble(const char* name, double* value) const
{
    const Value* v = Find(name);
    if (!v || !value) return false;
    if (const auto* f = std::get_if<float>(v)) { *value = *f; return true; }
    // Integers beyond 2^53 may be rounded by this conversion.
    if (const auto* i = std::get_if<int64_t>(v)) { *value = double(*i); return true; }
    if (const auto* i = std::get_if<int32_t>(v)) { *value = *i; return true; }
    if (const auto* b = std::get_if<bool>(v)) { *value = *b ? 1.0 : 0.0; return true; }
    return false;
}

bool AEArg::GetFloat(const char* name, float* value) const
{
    double d = 0;
    if (!value || !GetDouble(name, &d)) return false;
    *value = float(d);
    return true;
}

bool AEArg::GetInt64(const char* name, int64_t* value) const
{
    // A stored float is refused rather than cut: 2.5 returns false and leaves *value as it was.
    const Value* v = Find(name);
    if (!v || !value) return false;
    if (const auto* i = std::get_if<int64_t>(v)) { *value = *i; return true; }
    if (const auto* i = std::get_if<int32_t>(v)) { *value = *i; return true; }
    if (const auto* b = std::get_if<bool>(v)) { *value = *b ? 1 : 0; return true; }
    return false;
}

bool AEArg::GetInt(const char* name, int32_t* value) const
{
    int64_t wide = 0;
    if (!value || !GetInt64(name, &wide)) return false;
    // 3000000000 held as int64 fails here instead of wrapping to a negative number.
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) return false;
    *value = int32_t(wide);
    return true;
}

int AEArg::Count() const { return int(m_values.size()); }

const char* AEArg::NameAt(int index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    // Indices follow the sorted order of the names, so adding a name can shift the later ones. The
    // walk starts at the front on each call.
    return std::next(m_values.begin(), index)->first.c_str();
}

IAEArg* __gnrArg() { return new AEArg(); }

void __releaseArg(IAEArg** arg)
{
    if (!arg || !*arg) return;
    // The cast requires an object made by __gnrArg. Clearing the caller's pointer makes a second
    // release do nothing.
    delete static_cast<AEArg*>(*arg);
    *arg = nullptr;
}

}  // namespace QAE
