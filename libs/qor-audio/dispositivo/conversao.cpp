/*
 * Converts whole device buffers to and from the signed 16-bit samples held in the queue. Capture
 * reads each sample with `para_i16` and appends it; playback takes samples from the queue and
 * writes them with `de_i16`, or writes silence when there are none. Integer formats keep their top
 * 16 bits on the way in and get zeros below them on the way out, so a 16-bit sample survives a
 * round trip through any format except the two 8-bit ones.
 */
#include "qor-audio/dispositivo/conversao.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qor::audio {
namespace {

template <class T>
T ler(const std::byte* p) {
  T v;
  // Copying bytes avoids any demand on the pointer's alignment, which a cast to `T*` would make.
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void escrever(std::byte* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// A subtraction of 32,768 taken modulo 2^16 into the signed range.
std::int16_t sem_sinal_para_i16(std::uint32_t alto16) {
  // The unsigned midpoint becomes zero: 0 gives -32768, 32768 gives 0 and 65535 gives 32767.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(alto16 - 32768u));
}

template <class F>
std::int16_t flutuante_para_i16(F x) {
  // NaN fails both comparisons below and would reach the integer cast, where its result is
  // undefined.
  if (std::isnan(x)) return 0;
  // Limits are applied before the cast because an out-of-range float has no defined integer value.
  // For example, 0.5 gives 16384, -1.0 gives -32768, and 1.0 scales to 32768 and is held at 32767.
  F v = x * F(32768);
  if (v < F(-32768)) v = F(-32768);
  if (v > F(32767)) v = F(32767);
  return static_cast<std::int16_t>(v);  // truncated toward zero
}

std::int16_t para_i16(FormatoDeAmostra f, const std::byte* p) {
  switch (f) {
    case FormatoDeAmostra::I8: return static_cast<std::int16_t>(ler<std::int8_t>(p) * 256);
    // 0 gives -32768, 128 gives 0 and 255 gives 32512.
    case FormatoDeAmostra::U8: return static_cast<std::int16_t>((ler<std::uint8_t>(p) - 128) * 256);
    case FormatoDeAmostra::I16: return ler<std::int16_t>(p);
    case FormatoDeAmostra::U16: return sem_sinal_para_i16(ler<std::uint16_t>(p));
    // The shift rounds toward negative infinity, so -1 stays -1, whereas the float path truncates
    // toward zero.
    case FormatoDeAmostra::I32: return static_cast<std::int16_t>(ler<std::int32_t>(p) >> 16);
    case FormatoDeAmostra::U32: return sem_sinal_para_i16(ler<std::uint32_t>(p) >> 16);
    case FormatoDeAmostra::I64: return static_cast<std::int16_t>(ler<std::int64_t>(p) >> 48);
    case FormatoDeAmostra::U64: return sem_sinal_para_i16(static_cast<std::uint32_t>(ler<std::uint64_t>(p) >> 48));
    case FormatoDeAmostra::F32: return flutuante_para_i16(ler<float>(p));
    case FormatoDeAmostra::F64: break;
  }
  return flutuante_para_i16(ler<double>(p));
}

void de_i16(FormatoDeAmostra f, std::byte* p, std::int16_t s) {
  const std::int32_t d = s;
  switch (f) {
    case FormatoDeAmostra::I8: return escrever(p, static_cast<std::int8_t>(d >> 8));
    case FormatoDeAmostra::U8: return escrever(p, static_cast<std::uint8_t>((d >> 8) + 128));
    case FormatoDeAmostra::I16: return escrever(p, s);
    case FormatoDeAmostra::U16: return escrever(p, static_cast<std::uint16_t>(d + 32768));
    // The extremes fit in 32 bits: -32768 * 65536 is exactly the smallest value. A multiplication
    // is used as the sample may be negative.
    case FormatoDeAmostra::I32: return escrever(p, static_cast<std::int32_t>(d * 65536));
    case FormatoDeAmostra::U32: return escrever(p, static_cast<std::uint32_t>(d + 32768) << 16);
    case FormatoDeAmostra::I64: return escrever(p, static_cast<std::int64_t>(d) * (std::int64_t{1} << 48));
    case FormatoDeAmostra::U64: return escrever(p, static_cast<std::uint64_t>(d + 32768) << 48);
    case FormatoDeAmostra::F32: return escrever(p, static_cast<float>(d) / 32768.0f);
    case FormatoDeAmostra::F64: break;
  }
  escrever(p, static_cast<double>(d) / 32768.0);
}

void silencio(FormatoDeAmostra f, std::byte* p) {
  switch (f) {
    // Unsigned formats rest at their midpoint, the same value `de_i16` writes for a zero sample.
    case FormatoDeAmostra::U8: return escrever(p, std::uint8_t{128});
    case FormatoDeAmostra::U16: return escrever(p, std::uint16_t{32768});
    case FormatoDeAmostra::U32: return escrever(p, std::uint32_t{1} << 31);
    case FormatoDeAmostra::U64: return escrever(p, std::uint64_t{1} << 63);
    default: break;
  }
  // Zero bits are the silence of every signed and float format.
  std::memset(p, 0, bytes_por_amostra(f));
}

}  // namespace

void anexar_convertidas(FormatoDeAmostra formato, const std::byte* dados, std::size_t amostras,
                        FilaDeAmostras& fila, std::size_t limite) {
  const std::size_t passo = bytes_por_amostra(formato);
  auto f = fila.travar();
  for (std::size_t i = 0; i < amostras; ++i) f.anexar(para_i16(formato, dados + i * passo), limite);
}

void preencher_da_fila(FormatoDeAmostra formato, std::byte* dados, std::size_t amostras, FilaDeAmostras& fila) {
  const std::size_t passo = bytes_por_amostra(formato);
  auto f = fila.travar();
  for (std::size_t i = 0; i < amostras; ++i) {
    std::byte* p = dados + i * passo;
    // Tested for every slot, so a buffer can be part sound and part silence: with 3 samples queued
    // and 5 slots, the last 2 are silent.
    if (f.vazia())
      silencio(formato, p);
    else
      de_i16(formato, p, f.retirar());
  }
}

}  // namespace qor::audio
