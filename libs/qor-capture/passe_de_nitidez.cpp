#include "qor-capture/passe_de_nitidez.hpp"

#include <libyuv/convert_from_argb.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <thread>

namespace qor::capture {

namespace {

constexpr std::uint32_t kLado = PasseDeNitidez::kLadoDoBloco;
constexpr int kNivelZlib = 6;
constexpr std::size_t kCabecalho = 16;
// Below this many tiles starting threads costs more than it saves.
constexpr std::size_t kBlocosParaParalelo = 32;

struct Grade {
  std::uint32_t largura, altura, colunas, linhas;

  explicit Grade(Dimensoes d)
      : largura(d.largura),
        altura(d.altura),
        colunas((d.largura + kLado - 1) / kLado),
        linhas((d.altura + kLado - 1) / kLado) {}
  std::uint32_t total() const { return colunas * linhas; }
  std::uint32_t x0(std::uint32_t i) const { return (i % colunas) * kLado; }
  std::uint32_t y0(std::uint32_t i) const { return (i / colunas) * kLado; }
  std::uint32_t lado_x(std::uint32_t i) const { return std::min(kLado, largura - x0(i)); }
  std::uint32_t lado_y(std::uint32_t i) const { return std::min(kLado, altura - y0(i)); }
  std::size_t bytes(std::uint32_t i) const { return std::size_t{lado_x(i)} * lado_y(i) * 3; }
};

void escrever_u32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

std::uint32_t ler_u32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// The tile's rows, gathered from the picture and compressed.
std::vector<std::uint8_t> comprimir_bloco(const Grade& g, std::span<const std::uint8_t> imagem, std::uint32_t i) {
  const std::size_t linha = std::size_t{g.lado_x(i)} * 3;
  std::vector<std::uint8_t> bruto(g.bytes(i));
  for (std::uint32_t y = 0; y < g.lado_y(i); ++y)
    std::memcpy(bruto.data() + y * linha,
                imagem.data() + (std::size_t{g.y0(i) + y} * g.largura + g.x0(i)) * 3, linha);
  uLongf tamanho = compressBound(bruto.size());
  std::vector<std::uint8_t> saida(tamanho);
  // Cannot fail: the output holds compressBound bytes and the level is valid.
  compress2(saida.data(), &tamanho, bruto.data(), bruto.size(), kNivelZlib);
  saida.resize(tamanho);
  return saida;
}

// Inflates exactly `destino.size()` bytes from `dados`, consuming all of it.
bool inflar_exato(std::span<const std::uint8_t> dados, std::span<std::uint8_t> destino) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(dados.data());
  z.avail_in = static_cast<uInt>(dados.size());
  z.next_out = destino.data();
  z.avail_out = static_cast<uInt>(destino.size());
  const int r = inflate(&z, Z_FINISH);
  const bool certo = r == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
  inflateEnd(&z);
  return certo;
}

}  // namespace

PasseDeNitidez::PasseDeNitidez(unsigned compressores) : compressores_(std::max(compressores, 1u)) {}

void PasseDeNitidez::reiniciar() {
  dimensoes_ = {};
  imagem_.clear();
  imagem_.shrink_to_fit();
}

std::optional<std::vector<std::uint8_t>> PasseDeNitidez::gerar(const Quadro& quadro) {
  if (!quadro.tem_pixels()) return std::nullopt;
  const Dimensoes d{quadro.largura, quadro.altura};
  if (std::uint64_t{d.largura} * d.altura > kMaximoDePixels) return std::nullopt;
  const bool todos = imagem_.empty() || d != dimensoes_;
  if (todos) {
    dimensoes_ = d;
    imagem_.assign(std::size_t{d.largura} * d.altura * 3, 0);
  }
  const Grade g(d);

  // One pass over the rows: each row converted once, its segment of every
  // tile not yet known to differ compared with the kept row; from the row
  // where a tile first differs on, its rows are copied into the kept picture
  // (the rows above it were equal).
  std::vector<std::uint8_t> mudado(g.total(), todos ? 1 : 0);
  if (todos) {
    libyuv::ARGBToRGB24(quadro.pixels.data(), static_cast<int>(quadro.stride), imagem_.data(),
                        static_cast<int>(d.largura * 3), static_cast<int>(d.largura), static_cast<int>(d.altura));
  } else {
    std::vector<std::uint8_t> linha(std::size_t{d.largura} * 3);
    for (std::uint32_t y = 0; y < d.altura; ++y) {
      libyuv::ARGBToRGB24(quadro.linha(y), 0, linha.data(), 0, static_cast<int>(d.largura), 1);
      std::uint8_t* guardada = imagem_.data() + std::size_t{y} * d.largura * 3;
      const std::uint32_t primeiro = (y / kLado) * g.colunas;
      for (std::uint32_t tx = 0; tx < g.colunas; ++tx) {
        const std::size_t inicio = std::size_t{tx} * kLado * 3;
        const std::size_t n = std::size_t{g.lado_x(primeiro + tx)} * 3;
        std::uint8_t& m = mudado[primeiro + tx];
        if (!m && std::memcmp(linha.data() + inicio, guardada + inicio, n) == 0) continue;
        m = 1;
        std::memcpy(guardada + inicio, linha.data() + inicio, n);
      }
    }
  }
  std::vector<std::uint32_t> mudados;
  for (std::uint32_t i = 0; i < g.total(); ++i)
    if (mudado[i]) mudados.push_back(i);
  if (mudados.empty()) return std::nullopt;

  std::vector<std::vector<std::uint8_t>> dados(mudados.size());
  std::atomic<std::size_t> proximo = 0;
  auto trabalhar = [&] {
    for (std::size_t k = proximo++; k < mudados.size(); k = proximo++)
      dados[k] = comprimir_bloco(g, imagem_, mudados[k]);
  };
  {
    std::vector<std::jthread> ajudantes;
    if (mudados.size() >= kBlocosParaParalelo) {
      try {
        for (unsigned t = 1; t < compressores_; ++t) ajudantes.emplace_back(trabalhar);
      } catch (const std::exception&) {
        // No more threads now: those started and this one do the work.
      }
    }
    trabalhar();
  }

  std::size_t total = kCabecalho;
  for (const auto& b : dados) total += 8 + b.size();
  std::vector<std::uint8_t> pacote;
  pacote.reserve(total);
  escrever_u32(pacote, kMagia);
  escrever_u32(pacote, d.largura);
  escrever_u32(pacote, d.altura);
  escrever_u32(pacote, static_cast<std::uint32_t>(mudados.size()));
  for (std::size_t k = 0; k < mudados.size(); ++k) {
    escrever_u32(pacote, mudados[k]);
    escrever_u32(pacote, static_cast<std::uint32_t>(dados[k].size()));
    pacote.insert(pacote.end(), dados[k].begin(), dados[k].end());
  }
  return pacote;
}

std::optional<std::span<const std::uint8_t>> PasseDeNitidez::aplicar(std::span<const std::uint8_t> pacote) {
  if (pacote.size() < kCabecalho || ler_u32(pacote.data()) != kMagia) return std::nullopt;
  const Dimensoes d{ler_u32(pacote.data() + 4), ler_u32(pacote.data() + 8)};
  const std::uint32_t contagem = ler_u32(pacote.data() + 12);
  if (d.largura == 0 || d.altura == 0) return std::nullopt;
  if (std::uint64_t{d.largura} * d.altura > kMaximoDePixels) return std::nullopt;
  const Grade g(d);
  if (contagem > g.total()) return std::nullopt;

  // Inflate every tile before painting any, so a refused packet changes
  // nothing.
  struct Bloco {
    std::uint32_t indice;
    std::size_t inicio;
  };
  std::vector<Bloco> blocos;
  blocos.reserve(contagem);
  std::vector<std::uint8_t> inflados;
  std::size_t pos = kCabecalho;
  for (std::uint32_t k = 0; k < contagem; ++k) {
    if (pacote.size() - pos < 8) return std::nullopt;
    const std::uint32_t indice = ler_u32(pacote.data() + pos);
    const std::uint32_t tamanho = ler_u32(pacote.data() + pos + 4);
    pos += 8;
    if (indice >= g.total() || tamanho > pacote.size() - pos) return std::nullopt;
    const std::size_t inicio = inflados.size();
    inflados.resize(inicio + g.bytes(indice));
    if (!inflar_exato(pacote.subspan(pos, tamanho), std::span(inflados).subspan(inicio))) return std::nullopt;
    blocos.push_back({indice, inicio});
    pos += tamanho;
  }
  if (pos != pacote.size()) return std::nullopt;

  if (d != dimensoes_ || imagem_.empty()) {
    dimensoes_ = d;
    imagem_.assign(std::size_t{d.largura} * d.altura * 3, 0);
  }
  for (const auto& b : blocos) {
    const std::size_t linha = std::size_t{g.lado_x(b.indice)} * 3;
    for (std::uint32_t y = 0; y < g.lado_y(b.indice); ++y)
      std::memcpy(imagem_.data() + (std::size_t{g.y0(b.indice) + y} * d.largura + g.x0(b.indice)) * 3,
                  inflados.data() + b.inicio + y * linha, linha);
  }
  return std::span<const std::uint8_t>(imagem_);
}

}  // namespace qor::capture
