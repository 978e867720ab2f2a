// Paints a 1294 x 814 window like the main window with its task list: background,
// caption, mode buttons (nine-patch with text), a header and 40 task rows (alternating
// fills, icon, ellipsised file name, duration, size, progress, status, two small
// buttons) and the bottom bar. The "fps" counter is frames per second.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "soui/render/RenderApi.h"

using namespace SOUI;

namespace {

// The layout in Paint depends on these: 40 rows of 16 pixels from y=128 end at 768, just above the
// bottom bar at 774. More rows would run under the bar.
constexpr int kWidth = 1294, kHeight = 814, kRows = 40;

// Draws a disc of diameter size on a transparent square. Alpha is either full or zero for the
// opaque tints used here, so the pixels read the same whether or not colour is premultiplied.
CAutoRefPtr<IBitmap> MakeIcon(IRenderFactory* f, int size, uint32_t tint)
{
    std::vector<uint32_t> px(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int dx = x - size / 2, dy = y - size / 2;
            const bool in = dx * dx + dy * dy < size * size / 4;
            // Masking with 0xFEFEFE before the shift halves each channel without a bit slipping
            // into its neighbour. The ramp then adds at most 127 to a low byte of at most 127, so
            // nothing carries. Tint 0xFF60A0F0 at x=12 gives 0xFF305078 + 0x30 = 0xFF3050A8.
            px[y * size + x] = in ? ((tint & 0xFF000000u) | (((tint & 0xFEFEFE) >> 1) + ((x * 4) & 0x7F))) : 0;
        }
    CAutoRefPtr<IBitmap> b;
    f->CreateBitmap(&b);
    b->Init(size, size, px.data());
    return b;
}

// Four button states of 40 x 30 side by side, with a 6-pixel frame around each.
CAutoRefPtr<IBitmap> MakeButtonList(IRenderFactory* f)
{
    const int w = 40, h = 30;
    std::vector<uint32_t> px(static_cast<size_t>(w) * 4 * h);
    const uint32_t fill[4] = {0xFF2A2C3C, 0xFF3A3C5C, 0xFF6C4AB6, 0xFF202020};
    for (int s = 0; s < 4; ++s)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The 6-pixel frame matches the margin that Button passes for the nine-patch;
                // change both together, or the stretched middle would take in frame pixels.
                const bool frame = x < 6 || y < 6 || x >= w - 6 || y >= h - 6;
                // A row holds all four states, so the stride is 160: state 2 at x=10, y=10 lands
                // at 1600 + 80 + 10 = 1690.
                px[y * w * 4 + s * w + x] = frame ? 0xFF8A6CD6 : fill[s];
            }
    CAutoRefPtr<IBitmap> b;
    f->CreateBitmap(&b);
    b->Init(w * 4, h, px.data());
    return b;
}

// Holds everything a frame needs, prepared once so that Paint spends its time on drawing and not
// on loading or formatting. Members are destroyed in reverse order, so the factory, declared
// first, is released after the objects made from it.
struct Scene {
    CAutoRefPtr<IRenderFactory> factory;
    CAutoRefPtr<IImgDecoderFactory> decoder;
    CAutoRefPtr<IRenderTarget> target;
    CAutoRefPtr<IFont> text, title, mode, small;
    CAutoRefPtr<IBitmap> fileIcon, videoIcon, startIcon, deleteIcon, buttons;
    std::vector<std::wstring> names, durations, sizes, states;

    Scene()
    {
        CreateRenderFactory_Cairo(&factory);
        CreateImgDecoderFactory_Pixbuf(&decoder);
        factory->SetImgDecoderFactory(decoder);
        factory->CreateRenderTarget(&target, kWidth, kHeight);
        auto font = [this](int size, bool bold) {
            FontDesc d;
            d.family = L"微软雅黑";
            d.size = size;
            d.bold = bold;
            CAutoRefPtr<IFont> f;
            factory->CreateFont(&f, d);
            return f;
        };
        text = font(14, false);
        title = font(16, true);
        mode = font(15, false);
        small = font(12, false);
        fileIcon = MakeIcon(factory, 24, 0xFF60A0F0);
        videoIcon = MakeIcon(factory, 24, 0xFFF0A060);
        startIcon = MakeIcon(factory, 16, 0xFF80F080);
        deleteIcon = MakeIcon(factory, 16, 0xFFF08080);
        buttons = MakeButtonList(factory);
        // The percent sign is literal, since these strings are stored as they are and never used
        // as a format.
        const wchar_t* kStates[] = {L"等待处理", L"正在提取 42%", L"已完成", L"处理失败"};
        for (int i = 0; i < kRows; ++i) {
            // The size passed to swprintf counts wide characters, not bytes. Unlike snprintf, it
            // reports an error when the text does not fit, so a longer name needs a larger buffer.
            wchar_t buf[160];
            std::swprintf(buf, 160, L"%02d 晴天 - 周杰伦 (Live at Taipei Arena, remastered) track.mp3", i + 1);
            names.push_back(buf);
            // The multipliers vary the text from row to row yet keep it the same in every run: i=9
            // gives 00:03:57, 3.33 MB and the second state.
            std::swprintf(buf, 160, L"00:%02d:%02d", (i * 7) % 60, (i * 13) % 60);
            durations.push_back(buf);
            std::swprintf(buf, 160, L"%d.%02d MB", 3 + i % 9, (i * 37) % 100);
            sizes.push_back(buf);
            states.push_back(kStates[i % 4]);
        }
    }

    // Selects the state's 40-pixel slice, so state 2 reads x from 80 to 120; state must be 0 to 3.
    // The label uses whatever font and text colour the target has at that moment, so callers
    // select them first.
    void Button(const RECT& rc, int state, const wchar_t* label)
    {
        const RECT src{state * 40, 0, state * 40 + 40, 30}, margin{6, 6, 6, 6};
        target->DrawBitmap9Patch(&rc, buttons, &src, &margin, MAKELONG(EM_STRETCH, kNone_FilterLevel), 255);
        RECT t = rc;
        target->DrawText(label, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }

    // Paints back to front, starting with an opaque fill of the whole window, so nothing of the
    // previous frame shows through. Font and text colour persist between calls, which makes the
    // order of the sections matter.
    void Paint()
    {
        IRenderTarget* rt = target;
        rt->BeginDraw();
        const RECT all{0, 0, kWidth, kHeight};
        rt->FillSolidRect(&all, RGBA(0x1A, 0x1B, 0x26, 0xFF));

        // Caption: title, three small icons.
        const RECT caption{0, 0, kWidth, 40};
        rt->FillSolidRect(&caption, RGBA(0x1F, 0x21, 0x30, 0xFF));
        rt->SelectObject(title);
        rt->SetTextColor(RGBA(0xFF, 0xFF, 0xFF, 0xFF));
        RECT tr{50, 0, 400, 40};
        rt->DrawText(L"Brevindo 人声分离", -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        for (int i = 0; i < 3; ++i) {
            const RECT ic{kWidth - 100 + i * 30, 12, kWidth - 84 + i * 30, 28};
            rt->DrawBitmapEx(&ic, startIcon, nullptr, EM_STRETCH, 255);
        }

        // Mode buttons.
        rt->SelectObject(mode);
        const wchar_t* kModes[] = {L"提取伴奏", L"提取人声", L"视频消除人声", L"视频消除背景音"};
        // Only the second button is drawn in state 2. Each is 160 wide on a pitch of 170, so the
        // last ends at x=690, well clear of the right-hand pair starting at 994. Their labels keep
        // the caption's white.
        for (int i = 0; i < 4; ++i)
            Button(RECT{20 + i * 170, 50, 180 + i * 170, 90}, i == 1 ? 2 : 0, kModes[i]);
        Button(RECT{kWidth - 300, 50, kWidth - 170, 90}, 1, L"添加文件");
        Button(RECT{kWidth - 160, 50, kWidth - 20, 90}, 0, L"开始提取");

        // Header.
        rt->SelectObject(small);
        rt->SetTextColor(RGBA(0x99, 0x99, 0x99, 0xFF));
        const wchar_t* kCols[] = {L"文件名", L"时长", L"大小", L"进度", L"状态", L"操作"};
        // Seven edges bound six columns, so colX[c + 1] stays valid for the last one. The rows
        // below use the same edges and stay aligned with the header.
        const int colX[] = {20, 420, 540, 660, 900, 1100, kWidth - 20};
        for (int c = 0; c < 6; ++c) {
            RECT h{colX[c], 100, colX[c + 1], 124};
            rt->DrawText(kCols[c], -1, &h, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        }

        // Task rows.
        rt->SelectObject(text);
        const int rowH = 16, top = 128;
        for (int i = 0; i < kRows; ++i) {
            const int y = top + i * rowH;
            const RECT row{0, y, kWidth, y + rowH};
            rt->FillSolidRect(&row, (i % 2) ? RGBA(0x22, 0x24, 0x35, 0xFF) : RGBA(0x1F, 0x21, 0x30, 0xFF));
            const RECT icon{colX[0], y, colX[0] + 16, y + 16};
            // The icons are 24 pixels wide and drawn at 16, so this call includes scaling with a
            // filter, unlike the 16-pixel button icons drawn at their own size.
            rt->DrawBitmapEx(&icon, (i % 3) ? fileIcon : videoIcon, nullptr, MAKELONG(EM_STRETCH, kLow_FilterLevel), 255);
            rt->SetTextColor(RGBA(0xD3, 0xD3, 0xD3, 0xFF));
            RECT name{colX[0] + 22, y, colX[1] - 10, y + rowH};
            rt->DrawText(names[i].c_str(), -1, &name, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
            RECT dur{colX[1], y, colX[2], y + rowH};
            rt->DrawText(durations[i].c_str(), -1, &dur, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            RECT size{colX[2], y, colX[3], y + rowH};
            rt->DrawText(sizes[i].c_str(), -1, &size, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            const RECT bar{colX[3], y + 5, colX[4] - 20, y + 11};
            rt->FillSolidRoundRect(&bar, POINT{3, 3}, RGBA(0x2A, 0x2C, 0x3C, 0xFF));
            // The track is 220 wide and the modulo keeps the fill shorter than that: row 5 gives
            // 265 % 220 = 45, row 0 gives zero width. The fill is independent of the status text.
            const RECT done{colX[3], y + 5, colX[3] + (i * 53) % (colX[4] - 20 - colX[3]), y + 11};
            rt->FillSolidRoundRect(&done, POINT{3, 3}, RGBA(0x8A, 0x6C, 0xD6, 0xFF));
            rt->SetTextColor(RGBA(0x99, 0x99, 0x99, 0xFF));
            RECT st{colX[4], y, colX[5], y + rowH};
            rt->DrawText(states[i].c_str(), -1, &st, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            const RECT b1{colX[5], y, colX[5] + 16, y + 16}, b2{colX[5] + 30, y, colX[5] + 46, y + 16};
            rt->DrawBitmapEx(&b1, startIcon, nullptr, EM_STRETCH, 255);
            // Alpha 200 makes this the one translucent bitmap in the frame; the others are drawn
            // at 255.
            rt->DrawBitmapEx(&b2, deleteIcon, nullptr, EM_STRETCH, 200);
        }

        // Bottom bar.
        const RECT bottom{0, kHeight - 40, kWidth, kHeight};
        rt->FillSolidRect(&bottom, RGBA(0x1F, 0x21, 0x30, 0xFF));
        rt->SelectObject(small);
        // These labels take the small font selected above and the grey last set inside the row
        // loop, so a colour change there also shows here.
        Button(RECT{20, kHeight - 34, 150, kHeight - 6}, 0, L"打开输出目录");
        Button(RECT{kWidth - 150, kHeight - 34, kWidth - 20, kHeight - 6}, 3, L"清空列表");
        rt->EndDraw();
    }
};

// The library may call this several times while it settles on an iteration count, and each call
// builds a new scene outside the timed loop. The optional PNG is written after the first paint, so
// it holds a finished frame.
void BM_PaintMainWindow(benchmark::State& state)
{
    Scene scene;
    scene.Paint();  // first paint loads the fonts
    // To look at the frame: BV_RENDER_BENCH_PNG=/path/frame.png render_bench
    if (const char* png = std::getenv("BV_RENDER_BENCH_PNG"))
        cairo_surface_write_to_png(scene.target->GetSurface(), png);
    for (auto _ : state)
        scene.Paint();
    // kIsRate divides the count by the elapsed time, which UseRealTime below makes wall-clock
    // time: 300 iterations in 5 s report 60.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PaintMainWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
