// Reads the separation model folder: one text file "separation.conf" of
// "key = value" lines ("#" starts a comment). Every key is checked for its type and
// range, unknown and repeated keys are refused, so a damaged file is reported instead
// of silently separating with default settings.

#include "separation/KeyValueText.h"
#include "separation/Separator.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace QAE::sep {

namespace {

const char kModelFileName[] = "separation.conf";

// Accepts the value only if the whole string is a base-10 integer within lo to hi, both ends
// included. out is written on success alone, so a refused value leaves the field as it was.
[[nodiscard]] bool ToInt(const std::string& v, long lo, long hi, int& out)
{
    if (v.empty())
        return false;
    char* end = nullptr;
    // strtol reports overflow through errno but never clears it, so a stale error from an earlier
    // call would make a good number look bad.
    errno = 0;
    long x = std::strtol(v.c_str(), &end, 10);
    // end points at the first character not used: "12x" stops at 'x' and "abc" stops at 'a', so
    // both are refused. The range is tested while x is still a long, which keeps the cast to int
    // below from cutting off high bits.
    if (errno != 0 || *end != '\0' || x < lo || x > hi)
        return false;
    out = static_cast<int>(x);
    return true;
}

// Parses and range-checks in double and narrows to float only at the end. The limits are
// inclusive, and out is left alone when the value is refused.
[[nodiscard]] bool ToFloat(const std::string& v, double lo, double hi, float& out)
{
    if (v.empty())
        return false;
    // The file is written in the "C" locale whatever the user's locale is.
    std::istringstream in(v);
    in.imbue(std::locale::classic());
    double x = 0;
    in >> x;
    // Reaching the end of the stream shows that the number used up the whole string: "1.5x" stops
    // at 'x' with eof unset and is refused. The isfinite test is needed besides the range, because
    // both comparisons are false for NaN and would let it through.
    if (in.fail() || !in.eof() || !std::isfinite(x) || x < lo || x > hi)
        return false;
    out = static_cast<float>(x);
    return true;
}

// x & (x - 1) clears the lowest set bit, so nothing is left exactly when one bit was set: 1024 &
// 1023 is 0, while 1536 & 1535 is 1024. Zero would pass that test as well, hence x > 0 first.
bool IsPowerOfTwo(int x) { return x > 0 && (x & (x - 1)) == 0; }

// Serves both the settings file and the weights files. Each message it sets already holds the
// path, so callers pass it on without wrapping it again. An empty file is not an error here: text
// comes back empty and the parser has to judge it.
[[nodiscard]] bool ReadSmallFile(const std::string& path, std::string& text, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "separation model file missing or unreadable: '" + path + "'";
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    // The limit is 1,048,576 bytes; a file of exactly that size is still accepted.
    if (text.size() > (1 << 20)) {
        error = "separation model file is malformed: '" + path + "': too large";
        return false;
    }
    return true;
}

} // namespace

// Works on text alone, with no file access, so its messages carry no path and LoadModel adds it.
// Single values are checked as they are read, then the required keys, then the settings against
// each other in CheckModel. Weights files are only named here, not loaded.
bool ParseModel(const std::string& text, ModelParams& out, std::string& error)
{
    // Everything is collected in a local copy, so out keeps its old contents when any step fails.
    // A key that the text leaves out keeps the value ModelParams starts with.
    ModelParams p;
    std::set<std::string> seen;
    // Called back by ReadKeyValues with a key and its value. A branch may store a value in p
    // before it is known to be good, as the text choices do; that is harmless as long as the
    // lambda then returns false.
    auto take = [&](int, const std::string& key, const std::string& val, std::string& why) {
        // Sets the reason and yields false, so a branch with its own message can leave in one
        // statement. The other branches just set ok and share the message at the end.
        auto no = [&](std::string what) {
            why = std::move(what);
            return false;
        };
        // The set is there for the search for missing required keys after the text has been read.
        seen.insert(key);
        bool ok = true;
        if (key == "format_version") {
            ok = ToInt(val, 1, 1, p.formatVersion);
            if (!ok)
                return no("unsupported format_version '" + val + "' (this library reads 1)");
        } else if (key == "algorithm") {
            ok = val == "repet-sim" || val == "repet-sim-centre" || val == "repet-sim-mwf";
            p.algorithm = val;
        } else if (key == "fft_size") {
            // The order matters: IsPowerOfTwo looks at the number ToInt has just stored, and &&
            // skips it if ToInt refused. For example 1000 is in range, but 1000 & 999 is 992, so
            // it is refused.
            ok = ToInt(val, 256, 32768, p.fftSize) && IsPowerOfTwo(p.fftSize);
        } else if (key == "hop_size") {
            // Only the hop's own range can be tested here, since fft_size may come later in the
            // text. CheckModel compares the two once all keys are in.
            ok = ToInt(val, 32, 16384, p.hopSize) && IsPowerOfTwo(p.hopSize);
        } else if (key == "window") {
            ok = val == "sqrt-hann";
            p.window = val;
        } else if (key == "look_back_seconds") {
            // The numeric limits in this chain are repeated in CheckModel. A range widened only
            // here would still be refused there, so change both together.
            ok = ToFloat(val, 1.0, 30.0, p.lookBackSeconds);
        } else if (key == "look_ahead_seconds") {
            ok = ToFloat(val, 0.0, 30.0, p.lookAheadSeconds);
        } else if (key == "min_distance_seconds") {
            ok = ToFloat(val, 0.0, 10.0, p.minDistanceSeconds);
        } else if (key == "max_similar_frames") {
            ok = ToInt(val, 1, 200, p.maxSimilarFrames);
        } else if (key == "background_quantile") {
            ok = ToFloat(val, 0.0, 1.0, p.backgroundQuantile);
        } else if (key == "min_similarity") {
            ok = ToFloat(val, -1.0, 1.0, p.minSimilarity);
        } else if (key == "similarity") {
            ok = val == "log-bands" || val == "spectrum";
            p.similarity = val;
        } else if (key == "low_cut_hz") {
            ok = ToFloat(val, 0.0, 1000.0, p.lowCutHz);
        } else if (key == "mask_exponent") {
            ok = ToFloat(val, 0.25, 8.0, p.maskExponent);
        } else if (key == "iterations") {
            ok = ToInt(val, 1, 8, p.iterations);
        } else if (key == "centre_width") {
            ok = ToFloat(val, 0.0, 2.0, p.centreWidth);
        } else if (key == "spatial_seconds") {
            ok = ToFloat(val, 0.1, 60.0, p.spatialSeconds);
        } else if (key == "smooth_bins") {
            ok = ToInt(val, 0, 8, p.smoothBins);
        } else if (key == "smooth_frames") {
            ok = ToInt(val, 0, 4, p.smoothFrames);
        } else if (key == "pitch_tracks") {
            ok = ToInt(val, 0, 2, p.pitchTracks);
        } else if (key == "pitch_min_hz") {
            ok = ToFloat(val, 40.0, 2000.0, p.pitchMinHz);
        } else if (key == "pitch_max_hz") {
            // Minimum and maximum share one range here; that the maximum lies far enough above the
            // minimum is left to CheckModel, because the keys may come in either order.
            ok = ToFloat(val, 40.0, 2000.0, p.pitchMaxHz);
        } else if (key == "pitch_lag_seconds") {
            ok = ToFloat(val, 0.0, 2.0, p.pitchLagSeconds);
        } else if (key == "voicing_threshold") {
            ok = ToFloat(val, 0.0, 10.0, p.voicingThreshold);
        } else if (key == "voicing_cue") {
            ok = val == "salience" || val == "level";
            p.voicingCue = val;
        } else if (key == "voicing_level_db") {
            ok = ToFloat(val, -30.0, 30.0, p.voicingLevelDb);
        } else if (key == "pitch_jump_cost") {
            ok = ToFloat(val, 0.0, 10.0, p.pitchJumpCost);
        } else if (key == "voicing_switch_cost") {
            ok = ToFloat(val, 0.0, 100.0, p.voicingSwitchCost);
        } else if (key == "comb_width") {
            ok = ToFloat(val, 0.0, 0.2, p.combWidth);
        } else if (key == "comb_sweep") {
            ok = ToFloat(val, 0.0, 4.0, p.combSweep);
        } else if (key == "comb_max_hz") {
            ok = ToFloat(val, 500.0, 24000.0, p.combMaxHz);
        } else if (key == "off_comb_voice") {
            ok = ToFloat(val, 0.0, 1.0, p.offCombVoice);
        } else if (key == "unvoiced_voice") {
            ok = ToFloat(val, 0.0, 1.0, p.unvoicedVoice);
        } else if (key == "voice_gap_seconds") {
            ok = ToFloat(val, 0.0, 2.0, p.voiceGapSeconds);
        } else if (key == "absent_voice") {
            ok = ToFloat(val, 0.0, 1.0, p.absentVoice);
        } else if (key == "presence_cents") {
            ok = ToFloat(val, 0.0, 100.0, p.presenceCents);
        } else if (key == "presence_floor") {
            ok = ToFloat(val, 0.0, 1.0, p.presenceFloor);
        } else if (key == "comb_boost") {
            ok = ToFloat(val, 0.0, 1.0, p.combBoost);
        } else if (key == "learned_mask" || key == "learned_refine" || key == "learned_presence") {
            // A plain file name inside the model folder, never a path out of it.
            ok = !val.empty() && val.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
                                     std::string::npos && val[0] != '.';
            (key == "learned_mask" ? p.learnedMask : key == "learned_refine" ? p.learnedRefine : p.learnedPresence) = val;
        } else if (key == "learned_presence_floor") {
            ok = ToFloat(val, 0.0, 1.0, p.presenceNetFloor);
        } else if (key == "learned_presence_low") {
            ok = ToFloat(val, 0.0, 1.0, p.presenceNetLow);
        } else if (key == "learned_presence_high") {
            ok = ToFloat(val, 0.0, 1.0, p.presenceNetHigh);
        } else if (key == "learned_presence_mono_low") {
            ok = ToFloat(val, 0.0, 1.0, p.presenceNetMonoLow);
        } else if (key == "learned_presence_mono_high") {
            ok = ToFloat(val, 0.0, 1.0, p.presenceNetMonoHigh);
        } else if (key == "learned_presence_hold_seconds") {
            ok = ToFloat(val, 0.0, 10.0, p.presenceNetHoldSeconds);
        } else if (key == "learned_presence_mono_hold_seconds") {
            ok = ToFloat(val, 0.0, 10.0, p.presenceNetMonoHoldSeconds);
        } else if (key == "learned_presence_section_back_seconds") {
            ok = ToFloat(val, 0.0, 10.0, p.presenceNetSectionBack);
        } else if (key == "learned_presence_section_ahead_seconds") {
            ok = ToFloat(val, 0.0, 10.0, p.presenceNetSectionAhead);
        } else if (key == "learned_presence_section_low") {
            ok = ToFloat(val, 0.0, 1.0, p.presenceNetSectionLow);
        } else if (key == "learned_presence_section_high") {
            ok = ToFloat(val, 0.0, 1.0, p.presenceNetSectionHigh);
        } else if (key == "learned_presence_section_floor") {
            ok = ToFloat(val, 0.0, 1.0, p.presenceNetSectionFloor);
        } else if (key == "learned_presence_line_floor") {
            ok = ToFloat(val, 0.0, 1.0, p.presenceNetLineFloor);
        } else if (key == "learned_presence_line_low") {
            ok = ToFloat(val, 0.0, 1.0, p.presenceNetLineLow);
        } else if (key == "learned_presence_line_high") {
            ok = ToFloat(val, 0.0, 1.0, p.presenceNetLineHigh);
        } else if (key == "learned_presence_line_voice") {
            ok = ToFloat(val, 0.0, 1.0, p.presenceNetLineVoice);
        } else if (key == "learned_presence_line_comb") {
            ok = ToFloat(val, 0.0, 600.0, p.presenceNetLineComb);
        } else if (key == "learned_presence_line_whole") {
            ok = ToFloat(val, 0.0, 1.0, p.presenceNetLineWhole);
        } else if (key == "learned_presence_wide_low") {
            ok = ToFloat(val, -1.0, 1.0, p.presenceNetWideLow);
        } else if (key == "learned_presence_wide_high") {
            ok = ToFloat(val, -1.0, 1.0, p.presenceNetWideHigh);
        } else if (key == "learned_presence_mono_veto") {
            ok = ToFloat(val, 0.0, 1.0, p.presenceNetMonoVeto);
        } else if (key == "learned_presence_listen_seconds") {
            ok = ToFloat(val, 0.0, 10.0, p.presenceNetListen);
        } else if (key == "learned_share") {
            ok = ToFloat(val, 0.0, 1.0, p.learnedShare);
        } else if (key == "mono_share") {
            ok = ToFloat(val, 0.0, 1.0, p.monoShare);
        } else if (key == "stems") {
            // Splits at the first comma only, so in "vocals, accompaniment, drums" the second name
            // becomes "accompaniment, drums" and is refused. The order is fixed too:
            // "accompaniment, vocals" fails.
            size_t comma = val.find(',');
            if (comma == std::string::npos)
                return no("stems must name two stems, 'vocals, accompaniment'");
            p.stems[0] = Trim(val.substr(0, comma));
            p.stems[1] = Trim(val.substr(comma + 1));
            ok = p.stems[0] == "vocals" && p.stems[1] == "accompaniment";
        } else {
            return no("unknown key '" + key + "'");
        }
        if (!ok)
            return no("bad value '" + val + "' for " + key);
        return true;
    };
    int lines = 0;
    if (!ReadKeyValues(text, take, error, lines))
        return false;
    // These six keys must be written out in the text even though ModelParams has fields for them;
    // all others are optional. The first one missing, in this order, is the one reported.
    for (const char* required : {"format_version", "algorithm", "fft_size", "hop_size", "window", "stems"}) {
        if (!seen.count(required)) {
            error = std::string("missing key '") + required + "'";
            return false;
        }
    }
    // The learned mask's weights are read by LoadLearnedMask, which knows the folder.
    if (!CheckModel(p, error))
        return false;
    // The only write to out, reached after every check has passed.
    out = p;
    return true;
}

namespace {

// Adds a slash only where one is needed: "m" and "a.txt" give "m/a.txt", and "m/" gives the same.
// An empty folder yields the bare name, and testing for it first keeps back() off an empty string.
std::string JoinPath(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Drops all three networks so that a failed load never leaves a partial set behind. It returns
// false so that the caller can clean up and report failure in one statement.
bool Unload(ModelParams& p)
{
    p.maskWeights.reset();
    p.refineWeights.reset();
    p.presenceWeights.reset();
    return false;
}

// Reads one weights file of the model folder ("none": nothing to read).
[[nodiscard]] bool LoadWeights(const std::string& folder, const std::string& name,
                               const std::vector<std::string>& names, std::shared_ptr<const MaskWeights>& out,
                               std::string& error)
{
    // Cleared first, so that "none" and every failure leave no weights from an earlier load.
    out.reset();
    if (name == "none")
        return true;
    const std::string path = JoinPath(folder, name);
    std::string text;
    if (!ReadSmallFile(path, text, error))
        return false;
    // Filled through a non-const pointer and only then handed over as pointer to const, so a
    // half-parsed network is never visible in out.
    auto w = std::make_shared<MaskWeights>();
    std::string why;
    if (!ParseMaskWeights(text, *w, why, names)) {
        error = "separation model file is malformed: '" + path + "': " + why;
        return false;
    }
    out = std::move(w);
    return true;
}

} // namespace

// Loads the three networks named in p, in a fixed order, and succeeds without reading anything if
// all are "none". The settings in p must already satisfy CheckModel: it is run again after each
// stage, and an unrelated bad setting would be blamed on the weights file just read.
bool LoadLearnedMask(const std::string& folder, ModelParams& p, std::string& error)
{
    // All three go before the loop starts, although LoadWeights clears its own target as well.
    // Otherwise CheckModel after the first stage would still see old weights of a later stage and
    // the message would name the wrong file.
    p.maskWeights.reset();
    p.refineWeights.reset();
    p.presenceWeights.reset();
    // Each file is checked against the settings as it comes (a network that reads the
    // pitch tracks needs them), so the message names the file at fault.
    const struct { const std::string& name; std::shared_ptr<const MaskWeights>& weights;
                   const std::vector<std::string>& inputs; } stages[] = {
        {p.learnedMask, p.maskWeights, LearnedFeatureNames()},
        {p.learnedRefine, p.refineWeights, RefineFeatureNames()},
        {p.learnedPresence, p.presenceWeights, PresenceFeatureNames()},
    };
    // The const does not reach through the reference members, so assigning to weights fills the
    // matching field of p directly.
    for (const auto& [name, weights, inputs] : stages) {
        if (!LoadWeights(folder, name, inputs, weights, error))
            return Unload(p);
        std::string why;
        // With pitch_tracks = 0 and only the refining network needing pitch, the first stage
        // passes here and the second fails, so the message holds the refining file's path.
        if (!CheckModel(p, why)) {
            error = "separation model file is malformed: '" + JoinPath(folder, name) + "': " + why;
            return Unload(p);
        }
    }
    return true;
}

// Checks a complete set of settings, whether it came from a file or was filled in by code. It
// stops at the first fault and touches error only then. ParseModel calls it before any weights are
// loaded, LoadLearnedMask after each file.
bool CheckModel(const ModelParams& p, std::string& error)
{
    auto bad = [&](const char* what) {
        error = what;
        return false;
    };
    if (p.formatVersion != 1)
        return bad("unsupported format_version");
    if (p.algorithm != "repet-sim" && p.algorithm != "repet-sim-centre" && p.algorithm != "repet-sim-mwf")
        return bad("unknown algorithm");
    if (p.fftSize < 256 || p.fftSize > 32768 || !IsPowerOfTwo(p.fftSize))
        return bad("fft_size must be a power of two from 256 to 32768");
    // Makes neighbouring frames overlap by at least half: with fft_size 2048 a hop of 1024 passes
    // and 2048 does not. A hop that is too small or no power of two gets the same message.
    if (p.hopSize < 32 || !IsPowerOfTwo(p.hopSize) || p.hopSize * 2 > p.fftSize)
        return bad("hop_size must be at most half of fft_size");
    if (p.window != "sqrt-hann")
        return bad("unknown window");
    if (p.similarity != "log-bands" && p.similarity != "spectrum")
        return bad("unknown similarity");
    // Each row pairs a condition that must hold with the key to report. Limits such as 0.2f need
    // the suffix: "0.2" is stored as a float slightly above the double 0.2, so comparing with
    // plain 0.2 would refuse a value ToFloat had accepted. Some rows also relate two settings:
    // with pitch_min_hz = 100, pitch_max_hz must exceed 150, and a high threshold must lie
    // strictly above its low one, as equal values fail.
    const struct { bool ok; const char* key; } kRanges[] = {
        {p.lookBackSeconds >= 1 && p.lookBackSeconds <= 30, "look_back_seconds"},
        {p.lookAheadSeconds >= 0 && p.lookAheadSeconds <= 30, "look_ahead_seconds"},
        {p.minDistanceSeconds >= 0 && p.minDistanceSeconds <= 10, "min_distance_seconds"},
        {p.spatialSeconds >= 0.1f && p.spatialSeconds <= 60, "spatial_seconds"},
        {p.maxSimilarFrames >= 1 && p.maxSimilarFrames <= 200, "max_similar_frames"},
        {p.iterations >= 1 && p.iterations <= 8, "iterations"},
        {p.smoothBins >= 0 && p.smoothBins <= 8, "smooth_bins"},
        {p.smoothFrames >= 0 && p.smoothFrames <= 4, "smooth_frames"},
        {p.maskExponent >= 0.25f && p.maskExponent <= 8, "mask_exponent"},
        {p.lowCutHz >= 0 && p.lowCutHz <= 1000, "low_cut_hz"},
        {p.centreWidth >= 0 && p.centreWidth <= 2, "centre_width"},
        {p.minSimilarity >= -1 && p.minSimilarity <= 1, "min_similarity"},
        {p.backgroundQuantile >= 0 && p.backgroundQuantile <= 1, "background_quantile"},
        {p.pitchTracks >= 0 && p.pitchTracks <= 2, "pitch_tracks"},
        {p.pitchMinHz >= 40 && p.pitchMinHz <= 2000, "pitch_min_hz"},
        {p.pitchMaxHz >= 40 && p.pitchMaxHz <= 2000 && p.pitchMaxHz > p.pitchMinHz * 1.5f, "pitch_max_hz"},
        {p.pitchLagSeconds >= 0 && p.pitchLagSeconds <= 2, "pitch_lag_seconds"},
        {p.voicingThreshold >= 0 && p.voicingThreshold <= 10, "voicing_threshold"},
        {p.pitchJumpCost >= 0 && p.pitchJumpCost <= 10, "pitch_jump_cost"},
        {p.voicingSwitchCost >= 0 && p.voicingSwitchCost <= 100, "voicing_switch_cost"},
        {p.voicingCue == "salience" || p.voicingCue == "level", "voicing_cue"},
        {p.voicingLevelDb >= -30 && p.voicingLevelDb <= 30, "voicing_level_db"},
        {p.combWidth >= 0 && p.combWidth <= 0.2f, "comb_width"},
        {p.combSweep >= 0 && p.combSweep <= 4, "comb_sweep"},
        {p.combMaxHz >= 500 && p.combMaxHz <= 24000, "comb_max_hz"},
        {p.offCombVoice >= 0 && p.offCombVoice <= 1, "off_comb_voice"},
        {p.unvoicedVoice >= 0 && p.unvoicedVoice <= 1, "unvoiced_voice"},
        {p.voiceGapSeconds >= 0 && p.voiceGapSeconds <= 2, "voice_gap_seconds"},
        {p.absentVoice >= 0 && p.absentVoice <= 1, "absent_voice"},
        {p.combBoost >= 0 && p.combBoost <= 1, "comb_boost"},
        {p.presenceCents >= 0 && p.presenceCents <= 100, "presence_cents"},
        {p.presenceFloor >= 0 && p.presenceFloor <= 1, "presence_floor"},
        {p.learnedShare >= 0 && p.learnedShare <= 1, "learned_share"},
        {p.monoShare >= 0 && p.monoShare <= 1, "mono_share"},
        {p.presenceNetFloor >= 0 && p.presenceNetFloor <= 1, "learned_presence_floor"},
        {p.presenceNetLow >= 0 && p.presenceNetLow <= 1, "learned_presence_low"},
        {p.presenceNetHigh >= 0 && p.presenceNetHigh <= 1 && p.presenceNetHigh > p.presenceNetLow,
         "learned_presence_high"},
        {p.presenceNetHoldSeconds >= 0 && p.presenceNetHoldSeconds <= 10, "learned_presence_hold_seconds"},
        // The one-channel keys may be negative: "as the shared key" (not in a file).
        {p.presenceNetMonoHoldSeconds <= 10, "learned_presence_mono_hold_seconds"},
        {p.presenceNetSectionBack >= 0 && p.presenceNetSectionBack <= 10, "learned_presence_section_back_seconds"},
        {p.presenceNetSectionAhead >= 0 && p.presenceNetSectionAhead <= 10, "learned_presence_section_ahead_seconds"},
        {p.presenceNetSectionLow >= 0 && p.presenceNetSectionLow <= 1, "learned_presence_section_low"},
        {p.presenceNetSectionHigh >= 0 && p.presenceNetSectionHigh <= 1 &&
             p.presenceNetSectionHigh > p.presenceNetSectionLow,
         "learned_presence_section_high"},
        {p.presenceNetSectionFloor >= 0 && p.presenceNetSectionFloor <= 1, "learned_presence_section_floor"},
        {p.presenceNetLineFloor >= 0 && p.presenceNetLineFloor <= 1, "learned_presence_line_floor"},
        {p.presenceNetLineLow >= 0 && p.presenceNetLineLow <= 1, "learned_presence_line_low"},
        {p.presenceNetLineHigh >= 0 && p.presenceNetLineHigh <= 1 && p.presenceNetLineHigh > p.presenceNetLineLow,
         "learned_presence_line_high"},
        {p.presenceNetLineVoice >= 0 && p.presenceNetLineVoice <= 1, "learned_presence_line_voice"},
        {p.presenceNetLineComb >= 0 && p.presenceNetLineComb <= 600, "learned_presence_line_comb"},
        {p.presenceNetLineWhole >= 0 && p.presenceNetLineWhole <= 1, "learned_presence_line_whole"},
        {p.presenceNetWideLow >= -1 && p.presenceNetWideLow <= 1, "learned_presence_wide_low"},
        {p.presenceNetWideHigh >= -1 && p.presenceNetWideHigh <= 1, "learned_presence_wide_high"},
        {p.presenceNetMonoVeto >= 0 && p.presenceNetMonoVeto <= 1, "learned_presence_mono_veto"},
        {p.presenceNetListen >= 0 && p.presenceNetListen <= 10, "learned_presence_listen_seconds"},
        {p.presenceNetMonoLow <= 1, "learned_presence_mono_low"},
        {p.presenceNetMonoHigh <= 1 && MonoPresenceHigh(p) > MonoPresenceLow(p), "learned_presence_mono_high"},
    };
    // Any comparison with NaN is false, so a condition stating what must hold comes out as not ok.
    // Turned round into "below or above the limits", the same test would miss it. The first
    // failing row in table order is the one reported.
    for (const auto& r : kRanges)   // written so that NaN fails too
        if (!r.ok) {
            error = std::string(r.key) + " out of range";
            return false;
        }
    if (p.stems[0] != "vocals" || p.stems[1] != "accompaniment")
        return bad("stems must be 'vocals, accompaniment'");
    // The pointer is tested first because no weights are present while ParseModel runs; this check
    // and the two after it take effect only once LoadLearnedMask has filled the fields.
    if (p.maskWeights && p.maskWeights->needsPitch && p.pitchTracks < 1)
        return bad("the learned mask reads the pitch tracks: pitch_tracks must be 1 or 2");
    if (p.refineWeights && p.refineWeights->needsPitch && p.pitchTracks < 1)
        return bad("the refining stage reads the pitch tracks: pitch_tracks must be 1 or 2");
    if (p.presenceWeights && p.presenceWeights->needsPitch && p.pitchTracks < 1)
        return bad("the voice presence reads the pitch tracks: pitch_tracks must be 1 or 2");
    return true;
}

// Goes from folder to settings to weights, each step relying on the one before. If the settings
// fail, out is unchanged; if a weights file fails, out already holds the new settings but no
// weights, so the caller must not use it after a false return.
bool LoadModel(const std::string& folder, ModelParams& out, std::string& error)
{
    struct stat st{};
    // stat follows symbolic links, so a link to a folder is accepted. Refusing an empty name here
    // is also what allows back() to be called on path below.
    if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "separation model folder not found: '" + folder + "'";
        return false;
    }
    std::string path = folder;
    if (path.back() != '/')
        path += '/';
    path += kModelFileName;
    std::string text;
    if (!ReadSmallFile(path, text, error))
        return false;
    std::string why;
    if (!ParseModel(text, out, why)) {
        // ParseModel knows only the text, so the path is added here.
        error = "separation model file is malformed: '" + path + "': " + why;
        return false;
    }
    // Its messages already name the weights file at fault, so they go to the caller unchanged.
    return LoadLearnedMask(folder, out, error);
}

} // namespace QAE::sep
