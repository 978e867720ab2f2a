/*
 * Puts off decoding a picture until Get() is first called, and decodes it once however many
 * threads ask.
 */
#include "core/SPendingImage.h"

namespace SOUI {

SPendingImage::SPendingImage(IResProvider* provider, LPCWSTR type, LPCWSTR name)
    : m_provider(provider), m_type(type), m_name(name)
{
}

SPendingImage::SPendingImage(IBitmap* decoded) : m_bitmap(decoded) {}

IBitmap* SPendingImage::Get()
{
    std::call_once(m_once, [this] {
        if (!m_provider) return;  // made decoded
        // A failed decode leaves null and still uses up the once flag, so it is not tried again.
        m_bitmap.Attach(m_provider->LoadImage(m_type.c_str(), m_name.c_str()));
        m_provider = nullptr;
    });
    return m_bitmap;
}

}  // namespace SOUI
