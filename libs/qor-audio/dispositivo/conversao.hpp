#pragma once
// Sample conversions between a device's format and signed 16-bit, one device
// buffer at a time with the queue's lock taken once. Neither allocates once
// the queue's room is reserved, nor waits for anything but that lock.
#include <cstddef>

#include "qor-audio/dispositivo/formato.hpp"
#include "qor-audio/fila_de_amostras.hpp"

namespace qor::audio {

// Capture: every sample converted and appended, keeping the newest `limite`.
void anexar_convertidas(FormatoDeAmostra formato, const std::byte* dados, std::size_t amostras,
                        FilaDeAmostras& fila, std::size_t limite);

// Playback: every slot from the queue's front, the format's silence once the
// queue runs dry.
void preencher_da_fila(FormatoDeAmostra formato, std::byte* dados, std::size_t amostras, FilaDeAmostras& fila);

}  // namespace qor::audio
