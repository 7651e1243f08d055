/*
 * Maps each sample format to a label, a size in bytes and a playback rank. Each switch lists all
 * ten enumerators and has no `default`, so a compiler can warn when a new one is left out; the
 * last case breaks out to the final return, which gives every path a value.
 */
#include "qor-audio/dispositivo/formato.hpp"

namespace qor::audio {

std::string_view nome_curto(FormatoDeAmostra f) {
  switch (f) {
    case FormatoDeAmostra::I8: return "I8";
    case FormatoDeAmostra::I16: return "I16";
    case FormatoDeAmostra::I32: return "I32";
    case FormatoDeAmostra::I64: return "I64";
    case FormatoDeAmostra::U8: return "U8";
    case FormatoDeAmostra::U16: return "U16";
    case FormatoDeAmostra::U32: return "U32";
    case FormatoDeAmostra::U64: return "U64";
    case FormatoDeAmostra::F32: return "F32";
    case FormatoDeAmostra::F64: break;
  }
  return "F64";
}

// This is the size of one channel's sample, not of a frame: stereo F32 takes 4 bytes here and 8
// per frame.
std::size_t bytes_por_amostra(FormatoDeAmostra f) {
  switch (f) {
    case FormatoDeAmostra::I8:
    case FormatoDeAmostra::U8: return 1;
    case FormatoDeAmostra::I16:
    case FormatoDeAmostra::U16: return 2;
    case FormatoDeAmostra::I32:
    case FormatoDeAmostra::U32:
    case FormatoDeAmostra::F32: return 4;
    case FormatoDeAmostra::I64:
    case FormatoDeAmostra::U64:
    case FormatoDeAmostra::F64: break;
  }
  return 8;
}

// The ranks are all distinct, so two different formats never tie.
int prioridade_do_formato(FormatoDeAmostra f) {
  switch (f) {
    case FormatoDeAmostra::F32: return 0;
    case FormatoDeAmostra::I16: return 1;
    case FormatoDeAmostra::I32: return 2;
    case FormatoDeAmostra::F64: return 3;
    case FormatoDeAmostra::I64: return 4;
    case FormatoDeAmostra::U16: return 5;
    case FormatoDeAmostra::U32: return 6;
    case FormatoDeAmostra::U64: return 7;
    case FormatoDeAmostra::I8: return 8;
    case FormatoDeAmostra::U8: break;
  }
  return 9;
}

}  // namespace qor::audio
