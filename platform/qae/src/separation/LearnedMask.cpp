// The learned mask's weights file: "key = value" lines ("#" starts a comment), every
// key once, every number checked, so a damaged file is refused with its line instead
// of separating with half a network.

#include "separation/LearnedMask.h"
#include "separation/KeyValueText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <map>
#include <set>
#include <sstream>

namespace QAE::sep {

const std::vector<std::string>& LearnedFeatureNames()
{
    // The order is the sink's; the weights file names the ones its network reads.
    static const std::vector<std::string> names = {
        "residual",        "residual_near",  "residual_prev", "residual_prev2", "level",
        "peak",            "residual_peak",  "onset",         "offset",         "frame_residual",
        "frequency",       "centre",         "balance",       "centre_near",    "frame_centre",
        "comb",            "voiced",         "hand_mask",     "residual_next",  "residual_glide",
        "residual_wide",   "voiced_near",    "voice_level",   "onset_wide",     "frame_onset",
    };
    return names;
}

const std::vector<std::string>& RefineFeatureNames()
{
    // The first stage's mask at the bin, one and two frames before and after, one and
    // two bins below and above, the four diagonal neighbours, its mean over the 5 x 5
    // bins around, at half and at twice the bin's frequency; then cues of the bin; then
    // the bin's mask averaged over the frames so far (about 0.2 and 1 second of memory),
    // the frame's mean mask, the mask at three times the bin's frequency, the bin's mask
    // averaged over about 4 seconds, its recent peak (decaying over about 0.2 seconds),
    // and the frame's mean mask averaged over about a second; the largest mask of the
    // bin and its two neighbours averaged over about a second, the bin's recent peak
    // decaying over about a second, the residual cue averaged over about 0.2 seconds,
    // and the voicing averaged over about a second.
    static const std::vector<std::string> names = {
        "mask",            "mask_prev",       "mask_prev2",      "mask_next",       "mask_next2",
        "mask_below",      "mask_below2",     "mask_above",      "mask_above2",     "mask_prev_below",
        "mask_prev_above", "mask_next_below", "mask_next_above", "mask_area",       "mask_half",
        "mask_double",     "residual",        "level",           "frequency",       "voiced",
        "mask_trail",      "mask_trail_long", "mask_frame",      "mask_triple",     "mask_trail_vlong",
        "mask_hold",       "mask_frame_trail", "mask_trail_wide", "mask_hold_long",  "residual_trail",
        "voiced_trail",
    };
    return names;
}

const std::vector<std::string>& PresenceFrameCueNames()
{
    // Of the frame's vocal estimate (the mask times the magnitude, 150 Hz..8 kHz): its
    // share of the frame's energy, its level against the mix's recent level, how much
    // its envelope (sixteen bands) changed since the frame before, its share above
    // 4 kHz and that share against the mix's, six cepstral coefficients of its
    // envelope; the lead track's voicing, its refined pitch's movement from the frame
    // before, the pitch's height, the share of the estimate on the pitch's harmonics;
    // the estimate's centre in the stereo field; the newness of the estimate's and of
    // the mix's magnitude against the frame before; the swing of its envelope's level
    // and of its envelope's shape at 3..8 Hz (syllables), and the swing of the refined
    // pitch within notes at 4..7 Hz while voiced (vibrato); a hiss above 4 kHz that starts
    // without a rise below (consonants), the flatness of the estimate above 4 kHz, its
    // share in clear peaks off the lead's harmonics (chords), and the swing of its
    // envelope's level below (0.5..2 Hz) and above (10..16 Hz) the syllable rate.
    static const std::vector<std::string> names = {
        "share",    "level",    "flux",  "high",     "high_rel", "ceps1",     "ceps2",       "ceps3",
        "ceps4",    "ceps5",    "ceps6", "voiced",   "move",     "height",    "harmonic",    "centre",
        "onset",    "mix_onset", "syllable", "formant_mod", "vibrato", "hiss_onset", "high_flat", "off_peaks",
        "slow_swing", "fast_swing",
    };
    return names;
}

const std::vector<std::string>& PresenceFeatureNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const char* stat : {"_mean", "_dev", "_long"})
            for (const auto& n : PresenceFrameCueNames())
                all.push_back(n + stat);
        return all;
    }();
    return names;
}

bool FeatureNeedsPitch(const std::string& name)
{
    // The bin cues comb, voiced, voiced_near, voice_level and voiced_trail, and the
    // presence inputs from the voicing, the pitch's movement, height and vibrato, and
    // the harmonics.
    for (const char* pitched : {"voiced", "move_", "height_", "harmonic_", "vibrato_"})
        if (name.rfind(pitched, 0) == 0)
            return true;
    return name == "comb" || name == "voice_level";
}

namespace {

constexpr int kMaxHidden = 64;
constexpr float kMaxWeight = 1e4f;

// Whitespace-separated numbers in the "C" locale, each finite and of sane size.
[[nodiscard]] bool ToNumbers(const std::string& v, std::vector<float>& out)
{
    std::istringstream in(v);
    in.imbue(std::locale::classic());
    out.clear();
    std::string tok;
    while (in >> tok) {
        std::istringstream one(tok);
        one.imbue(std::locale::classic());
        double x = 0;
        one >> x;
        if (one.fail() || !one.eof() || !std::isfinite(x) || std::fabs(x) > kMaxWeight)
            return false;
        out.push_back(float(x));
    }
    return true;
}

} // namespace

bool ParseMaskWeights(const std::string& text, MaskWeights& out, std::string& error,
                      const std::vector<std::string>& names)
{
    MaskWeights w;
    std::map<std::string, std::pair<int, std::vector<float>>> rows;   // key -> line, numbers
    bool haveVersion = false, haveFeatures = false, haveHidden = false;
    int hidden = 0;
    auto fail = [&](int at, const std::string& what) {
        error = "line " + std::to_string(at) + ": " + what;
        return false;
    };
    auto take = [&](int lineNo, const std::string& key, const std::string& val, std::string& why) {
        auto no = [&](std::string what) {
            why = std::move(what);
            return false;
        };
        if (key == "format_version") {
            if (val != "1")
                return no("unsupported format_version '" + val + "' (this library reads 1)");
            haveVersion = true;
        } else if (key == "features") {
            std::stringstream ss(val);
            std::string name;
            while (std::getline(ss, name, ',')) {
                name = Trim(name);
                auto it = std::find(names.begin(), names.end(), name);
                if (it == names.end())
                    return no("unknown feature '" + name + "'");
                int idx = int(it - names.begin());
                if (std::find(w.features.begin(), w.features.end(), idx) != w.features.end())
                    return no("feature '" + name + "' named twice");
                w.features.push_back(idx);
                w.needsPitch = w.needsPitch || FeatureNeedsPitch(name);
            }
            if (w.features.empty())
                return no("no features");
            haveFeatures = true;
        } else if (key == "hidden") {
            char* end = nullptr;
            long h = std::strtol(val.c_str(), &end, 10);
            if (val.empty() || *end != '\0' || h < 0 || h > kMaxHidden)
                return no("bad value '" + val + "' for hidden (0.." + std::to_string(kMaxHidden) + ")");
            hidden = int(h);
            haveHidden = true;
        } else if (key.rfind("stereo.", 0) == 0 || key.rfind("mono.", 0) == 0) {
            std::vector<float> nums;
            if (!ToNumbers(val, nums))
                return no("bad number in '" + key + "'");
            rows[key] = {lineNo, std::move(nums)};
        } else {
            return no("unknown key '" + key + "'");
        }
        return true;
    };
    int lineNo = 0;
    if (!ReadKeyValues(text, take, error, lineNo))
        return false;
    ++lineNo;   // what is missing is reported at the end of the file
    if (!haveVersion)
        return fail(lineNo, "missing key 'format_version'");
    if (!haveFeatures)
        return fail(lineNo, "missing key 'features'");
    if (!haveHidden)
        return fail(lineNo, "missing key 'hidden'");
    const size_t inputs = w.features.size();
    for (const char* net : {"stereo", "mono"}) {
        MaskNet& m = std::string(net) == "stereo" ? w.stereo : w.mono;
        m.hidden = hidden;
        std::set<std::string> expected;
        for (int j = 1; j <= hidden; ++j) {
            std::string key = std::string(net) + ".unit" + std::to_string(j);
            expected.insert(key);
            auto it = rows.find(key);
            if (it == rows.end())
                return fail(lineNo, "missing key '" + key + "'");
            if (it->second.second.size() != inputs + 1)
                return fail(it->second.first, "'" + key + "' needs " + std::to_string(inputs + 1) +
                                                  " numbers (a weight per feature and a bias)");
            m.layer1.insert(m.layer1.end(), it->second.second.begin(), it->second.second.end());
        }
        std::string key = std::string(net) + ".output";
        expected.insert(key);
        auto it = rows.find(key);
        if (it == rows.end())
            return fail(lineNo, "missing key '" + key + "'");
        const size_t want = (hidden > 0 ? size_t(hidden) : inputs) + 1;
        if (it->second.second.size() != want)
            return fail(it->second.first, "'" + key + "' needs " + std::to_string(want) + " numbers");
        m.output = it->second.second;
        for (const auto& [k, row] : rows)
            if (k.rfind(std::string(net) + ".", 0) == 0 && !expected.count(k))
                return fail(row.first, "unknown key '" + k + "'");
    }
    out = std::move(w);
    return true;
}

} // namespace QAE::sep
