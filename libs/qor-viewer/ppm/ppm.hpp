#pragma once
// Decoded pictures as binary PPM files: "P6\n{largura} {altura}\n255\n"
// followed by the exact RGB bytes of quadro_para_rgb.
#include <filesystem>
#include <expected>

#include "qor-video/decodificador/decodificador.hpp"
#include "qor-viewer/erro_do_viewer.hpp"

namespace qor::viewer {

// Creates the missing parent folders (an error names the folder), then
// creates or truncates the file and writes it through an 8 KiB buffer (an
// error names the file). A file cut short by a failed write stays as it is.
std::expected<void, ErroDoViewer> gravar_ppm(const std::filesystem::path& caminho, const video::QuadroDecodificado& q);

// "quadro-0000.ppm" for n = 0.
std::string nome_do_quadro(std::uint64_t n);

}  // namespace qor::viewer
