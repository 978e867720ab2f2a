#pragma once
// The persistent output settings: the last chosen separation mode and the two options
// records (audio modes 1 and 2, video modes 3 and 4), kept in "option_output.ini" in the
// program's data folder, a UTF-16LE INI file with the sections "Main", "Audio" and
// "Video". Loaded once at construction, written once at destruction, changed in memory on
// the UI thread in between.
//
// Every value read from the file is checked: a value out of its range (or a relative
// folder) leaves the field at its default, so a damaged or hand-edited file can never
// hand the jobs a nonsensical setting.
#include <string>

#include "FileIni.h"
#include "options/OutputOptions.h"

// <data folder>/Brevindo/option_output.ini; empty when there is no data folder.
std::wstring GetOptionFilePath();
// <executable's folder>/models/2stems.
std::wstring GetSeparationModelFolder();

class CFileArg : public CFileIni {
public:
    // Loads from GetOptionFilePath(); a file path may be given instead (tests).
    CFileArg();
    explicit CFileArg(const std::wstring& filePath);
    ~CFileArg() override;  // saves
    CFileArg(const CFileArg&) = delete;
    CFileArg& operator=(const CFileArg&) = delete;

    // The audio record in modes 1 and 2, the video record otherwise.
    OutputOptions& GetCurrentOptions();

    void Load();
    void Save();
    void ReadOptions(OutputOptions& record, bool video);
    void WriteOptions(const OutputOptions& record);

    int32_t outputMode = ModeExtractAccompaniment;
    OutputOptions audio;
    OutputOptions video;

private:
    void Init(const std::wstring& filePath);
    bool ReadInt(const wchar_t* key, int32_t& field, int32_t low, int32_t high, bool automaticAllowed);
    void ReadText(const wchar_t* key, std::wstring& field);
};
