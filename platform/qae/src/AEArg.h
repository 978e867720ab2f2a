/*
 * Declares a set that holds each value in a variant, so the stored kind stays known while the
 * getters may convert it. CopyFrom replaces the whole contents, whereas MergeFrom keeps names that
 * the source lacks.
 */
#pragma once
// The library's argument set: an ordered map of named values.
#include <qae/QAE.h>

#include <map>
#include <string>
#include <variant>

namespace QAE {

class AEArg final : public IAEArg {
public:
    using Value = std::variant<std::string, bool, float, int64_t, int32_t>;

    int CopyFrom(const IAEArg* src) override;
    int SetString(const char* name, const char* value) override;
    int SetBool(const char* name, bool value) override;
    int SetFloat(const char* name, float value) override;
    int SetInt64(const char* name, int64_t value) override;
    int SetInt(const char* name, int32_t value) override;

    AEArgKind GetKind(const char* name) const override;
    bool GetString(const char* name, const char** value) const override;
    bool GetBool(const char* name, bool* value) const override;
    bool GetFloat(const char* name, float* value) const override;
    bool GetDouble(const char* name, double* value) const override;
    bool GetInt64(const char* name, int64_t* value) const override;
    bool GetInt(const char* name, int32_t* value) const override;
    int Count() const override;
    const char* NameAt(int index) const override;

    // Adds src's values to this set; a name already here takes src's value.
    void MergeFrom(const IAEArg* src);

    ~AEArg() = default;

private:
    // Null when the name is null or absent; otherwise it points into m_values and is good only
    // while that entry exists.
    const Value* Find(const char* name) const;
    [[nodiscard]] int Set(const char* name, Value v);

    // std::less<> lets Find search with a string_view, without building a std::string for each
    // lookup.
    std::map<std::string, Value, std::less<>> m_values;
};

}  // namespace QAE
