// The vocal separation as an effect of the chain: "spleeter_type" chooses the
// stem (0 vocals, 1 accompaniment), "spleeter_model_path" the model folder.
// The separator itself lives in separation/; it keeps its output aligned with
// its input and exactly as long, so this wrapper only feeds and pulls.
#include "AEEffectBase.h"
#include "separation/Separator.h"

#include <memory>

namespace QAE {

namespace {

class AESeparationEffect final : public AEEffectBase {
public:
    AESeparationEffect() : AEEffectBase(AE_EFFECT_SEPARATION) {}

    bool Validate(std::string& error) override
    {
        bool present = false;
        double type = 0;
        if (!ReadRangedNumber(m_args, "separation", "spleeter_type", 0, 1, type, present, error)) return false;
        if (!present) { error = "separation: argument \"spleeter_type\" is missing"; return false; }
        if (type != 0 && type != 1) { error = "separation: argument \"spleeter_type\" must be 0 or 1"; return false; }
        m_stem = int(type);
        const char* path = nullptr;
        if (m_args.GetKind("spleeter_model_path") == AE_ARG_NONE) {
            error = "separation: argument \"spleeter_model_path\" is missing";
            return false;
        }
        if (!m_args.GetString("spleeter_model_path", &path) || !*path) {
            error = "separation: argument \"spleeter_model_path\" is not a folder name";
            return false;
        }
        m_sep = std::make_unique<sep::Separator>();
        if (!m_sep->Open(std::string(path))) {
            error = "separation: " + m_sep->Error();
            return false;
        }
        // Test hook (not part of the documented arguments): keep the framing but
        // force the kept stem's mask to one.
        bool unity = false;
        if (m_args.GetBool("qae_test_unity_mask", &unity)) m_unity = unity;
        return true;
    }
    bool WantsSourceChannels() const override { return true; }
    // The model's rates as they come (44.1 or 48 kHz); at any other the source's, if it
    // is one, else 44.1 kHz, converted to and back.
    int ProcessingRate(int rate, int sourceRate) const override
    {
        return rate == sep::ModelRate(rate) ? rate : sep::ModelRate(sourceRate);
    }

    bool Prepare(int channels, int rate, std::string& error) override
    {
        if (!m_sep->Prepare(channels, rate)) {
            error = "separation: " + m_sep->Error();
            return false;
        }
        m_sep->SetStem(m_stem);
        m_sep->ForceUnityMask(m_unity);
        return true;
    }

protected:
    void Process(const float* const* in, int n, AEFifo& out) override
    {
        m_sep->Push(in, n);
        Pull(out);
    }
    void Drain(AEFifo& out) override
    {
        m_sep->Drain();
        Pull(out);
    }

private:
    void Pull(AEFifo& out)
    {
        for (int ready = m_sep->Available(); ready > 0; ready = m_sep->Available()) {
            float* const* w = out.Reserve(ready);
            int got = m_sep->Pull(w, ready);
            if (got <= 0) break;
            out.Commit(got);
        }
    }

    int m_stem = 0;
    bool m_unity = false;
    std::unique_ptr<sep::Separator> m_sep;
};

}  // namespace

AEEffectBase* NewSeparationEffect() { return new AESeparationEffect(); }

}  // namespace QAE
