/*
 * Loads a pitch line from text and tallies how closely a track follows it. Zero or less stands for
 * an unvoiced frame throughout, and entries are paired by index alone, so both tracks must use the
 * same frame step.
 */
#include "PitchScore.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace sepbench {

// Values read before a line that is not a number stay in f0 when this returns false.
bool ReadF0(const std::string& path, std::vector<float>& f0, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    f0.clear();
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        try {
            f0.push_back(std::stof(line));
        } catch (...) {
            error = path + ": not a number: " + line;
            return false;
        }
    }
    return true;
}

namespace {

double Cents(float a, float b) { return 1200.0 * std::log2(double(a) / double(b)); }

bool Within(float est, float ref, bool anyOctave)
{
    if (est <= 0 || ref <= 0)
        return false;
    double c = Cents(est, ref);
    // Removes the nearest whole number of octaves: 1210 cents becomes 10 and passes, while 600
    // becomes -600 and still fails.
    if (anyOctave)
        c -= 1200.0 * std::round(c / 1200.0);
    return std::abs(c) <= 50.0;
}

} // namespace

PitchScores ScorePitch(const std::vector<float>& ref, const std::vector<float>& est, const std::vector<float>* second)
{
    PitchScores s;
    const size_t n = std::min(ref.size(), est.size());
    size_t hit = 0, chroma = 0, recalled = 0, alarms = 0, right = 0;
    for (size_t i = 0; i < n; ++i) {
        // Past the end of a shorter second track its pitch counts as unvoiced.
        const float e2 = second && i < second->size() ? (*second)[i] : 0.0f;
        const bool estVoiced = est[i] > 0 || e2 > 0;
        if (ref[i] > 0) {
            ++s.voiced;
            recalled += estVoiced;
            const bool ok = Within(est[i], ref[i], false) || Within(e2, ref[i], false);
            hit += ok;
            chroma += Within(est[i], ref[i], true) || Within(e2, ref[i], true);
            right += ok;
        } else {
            alarms += estVoiced;
            right += !estVoiced;
        }
    }
    s.frames = n;
    // At least 1, so a reference with no voiced frames, or no rests, gives rates of 0 instead of
    // dividing by zero.
    const double v = double(std::max<size_t>(1, s.voiced)), u = double(std::max<size_t>(1, n - s.voiced));
    s.rawPitch = hit / v;
    s.rawChroma = chroma / v;
    s.recall = recalled / v;
    s.falseAlarm = alarms / u;
    s.overall = double(right) / double(std::max<size_t>(1, n));
    return s;
}

} // namespace sepbench
