#include "dialog_template.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

Resource FindIn(HMODULE hModule, LPCSTR type, int id, WORD lang) {
    HRSRC hRes = FindResourceExA(hModule, type, MAKEINTRESOURCEA(id), lang);
    if (hRes == nullptr) return {};
    return {static_cast<const BYTE*>(LockResource(LoadResource(hModule, hRes))), SizeofResource(hModule, hRes)};
}

namespace {

// Reads a DLGTEMPLATEEX and its items.
class TemplateReader {
public:
    explicit TemplateReader(const Resource& res) : m_p(res.data), m_end(res.data + res.size) {}
    WORD Word() { return Take<WORD>(); }
    DWORD Dword() { return Take<DWORD>(); }
    short Short() { return static_cast<short>(Take<WORD>()); }
    BYTE Byte() { return Take<BYTE>(); }
    // A string or an ordinal ("#n"), as sz_Or_Ord.
    std::string NameOrOrdinal() {
        if (m_p + 2 <= m_end && *reinterpret_cast<const WORD*>(m_p) == 0xFFFF) {
            Word();
            return "#" + std::to_string(Word());
        }
        return Text();
    }
    std::string Text() {
        std::string text;
        for (WORD ch = Word(); ch != 0 && !m_bOverrun; ch = Word()) text += static_cast<char>(ch);
        return text;
    }
    void AlignDword(const BYTE* base) {
        while ((m_p - base) % 4 != 0) ++m_p;
    }
    const BYTE* Position() const { return m_p; }
    void Skip(size_t n) { m_p += n; }
    bool Overrun() const { return m_bOverrun || m_p > m_end; }

private:
    template <class T>
    T Take() {
        if (m_p + sizeof(T) > m_end) {
            m_bOverrun = true;
            return T();
        }
        T value;
        std::memcpy(&value, m_p, sizeof(T));
        m_p += sizeof(T);
        return value;
    }
    const BYTE* m_p;
    const BYTE* m_end;
    bool m_bOverrun = false;
};

std::string ClassName(const std::string& cls) {
    static const struct {
        const char* ordinal;
        const char* name;
    } atoms[] = {{"#128", "button"}, {"#129", "edit"}, {"#130", "static"}, {"#133", "combobox"}};
    for (const auto& atom : atoms)
        if (cls == atom.ordinal) return atom.name;
    std::string lower;
    for (char c : cls) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

} // namespace

Dialog ReadDialog(HMODULE hModule, int id) {
    const Resource res = FindIn(hModule, MAKEINTRESOURCEA(5), id, kLangUs); // RT_DIALOG
    EXPECT_NE(nullptr, res.data) << "dialog " << id << " in language 0x0409";
    Dialog d = {};
    if (res.data == nullptr) return d;
    TemplateReader r(res);
    EXPECT_EQ(1, r.Word()) << "dlgVer";
    EXPECT_EQ(0xFFFF, r.Word()) << "signature of an extended template";
    r.Dword(); // helpID
    d.exStyle = r.Dword();
    d.style = r.Dword();
    const WORD count = r.Word();
    d.x = r.Short();
    d.y = r.Short();
    d.cx = r.Short();
    d.cy = r.Short();
    d.menu = r.NameOrOrdinal();
    d.cls = r.NameOrOrdinal();
    d.caption = r.Text();
    d.points = r.Word();
    d.weight = r.Word();
    d.italic = r.Byte();
    d.charset = r.Byte();
    d.face = r.Text();
    for (WORD i = 0; i < count; ++i) {
        r.AlignDword(res.data);
        Control c = {};
        r.Dword(); // helpID
        c.exStyle = r.Dword();
        c.style = r.Dword();
        c.x = r.Short();
        c.y = r.Short();
        c.cx = r.Short();
        c.cy = r.Short();
        c.id = static_cast<int>(r.Dword());
        c.cls = ClassName(r.NameOrOrdinal());
        c.text = r.NameOrOrdinal();
        r.Skip(r.Word());
        d.controls.push_back(c);
    }
    EXPECT_FALSE(r.Overrun());
    return d;
}

SIZE DialogUnitsToPixels(int cx, int cy, const char* face, int points) {
    HDC hdc = GetDC(nullptr);
    HFONT hFont = CreateFontA(-MulDiv(points, GetDeviceCaps(hdc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                              FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    HGDIOBJ hOld = SelectObject(hdc, hFont);
    TEXTMETRICA tm;
    GetTextMetricsA(hdc, &tm);
    SIZE letters;
    GetTextExtentPoint32A(hdc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
    SelectObject(hdc, hOld);
    DeleteObject(hFont);
    ReleaseDC(nullptr, hdc);
    const int baseX = (letters.cx / 26 + 1) / 2;
    return SIZE{MulDiv(cx, baseX, 4), MulDiv(cy, tm.tmHeight, 8)};
}
