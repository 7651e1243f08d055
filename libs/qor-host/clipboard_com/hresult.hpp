#pragma once
// The result codes the clipboard objects answer a pasting program with,
// the numbers a Windows front end hands on unchanged.
#include <cstdint>

namespace qor::host {

using HResult = std::int32_t;

inline constexpr HResult S_OK = 0;
inline constexpr HResult S_FALSE = 1;
inline constexpr HResult DATA_S_SAMEFORMATETC = 0x00040130;
inline constexpr HResult E_NOTIMPL = static_cast<HResult>(0x80004001u);
inline constexpr HResult E_NOINTERFACE = static_cast<HResult>(0x80004002u);
inline constexpr HResult E_POINTER = static_cast<HResult>(0x80004003u);
inline constexpr HResult E_FAIL = static_cast<HResult>(0x80004005u);
inline constexpr HResult E_OUTOFMEMORY = static_cast<HResult>(0x8007000Eu);
inline constexpr HResult OLE_E_ADVISENOTSUPPORTED = static_cast<HResult>(0x80040003u);
inline constexpr HResult DV_E_FORMATETC = static_cast<HResult>(0x80040064u);
inline constexpr HResult DV_E_TYMED = static_cast<HResult>(0x80040069u);

}  // namespace qor::host
