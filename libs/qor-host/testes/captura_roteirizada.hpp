#pragma once
// What the capture loop's tests drive it with: a manual clock, a capturer
// whose answers come from a script and advance that clock (as the real
// capturer's wait takes time), and a collector of the frames handed over.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qor-base/canal.hpp"
#include "qor-capture/capturador.hpp"
#include "qor-host/captura/laco_de_captura.hpp"
#include "qor-video/codificador/codificador_falso.hpp"

namespace qor::host::teste {

class RelogioManual {
 public:
  Instante agora() const {
    std::lock_guard g(m_);
    return t_;
  }
  void avancar(std::chrono::nanoseconds d) {
    std::lock_guard g(m_);
    t_ += d;
  }
  Instante origem() const { return origem_; }

 private:
  mutable std::mutex m_;
  Instante origem_ = Instante{} + std::chrono::hours(1);
  Instante t_ = origem_;
};

using RespostaDaCaptura = std::expected<capture::Quadro, capture::ErroCaptura>;
// The answer to the call `n` (from 0) at the clock's `agora`, already
// advanced by the wait; nothing ends the script, which then answers a
// failure (ending the loop).
using Roteiro = std::function<std::optional<RespostaDaCaptura>(std::uint64_t n, Instante agora)>;

// A largura × altura picture of one colour, captured at `instante`.
inline capture::Quadro quadro_de_cor(std::uint8_t cor, std::uint32_t largura, std::uint32_t altura,
                                     Instante instante) {
  return capture::Quadro::com_bytes(std::vector<std::uint8_t>(std::size_t{largura} * altura * 4, cor), largura,
                                    altura, largura * 4, instante);
}

class CapturadorRoteirizado final : public capture::Capturador {
 public:
  CapturadorRoteirizado(std::shared_ptr<RelogioManual> relogio, Roteiro roteiro,
                        std::vector<capture::MonitorDaCaptura> monitores, std::chrono::nanoseconds espera)
      : relogio_(std::move(relogio)), roteiro_(std::move(roteiro)), monitores_(std::move(monitores)), espera_(espera) {
    if (!monitores_.empty()) dimensoes_ = {monitores_[0].largura, monitores_[0].altura};
  }
  std::expected<std::vector<capture::MonitorDaCaptura>, capture::ErroCaptura> telas() override { return monitores_; }
  std::expected<capture::Quadro, capture::ErroCaptura> capturar() override {
    relogio_->avancar(espera_);
    auto r = roteiro_(n_++, relogio_->agora());
    if (!r) return std::unexpected(capture::ErroCaptura(capture::erro::Falha{"fim do roteiro"}));
    return std::move(*r);
  }
  std::expected<void, capture::ErroCaptura> selecionar_tela(std::uint32_t id) override {
    for (auto& m : monitores_)
      if (m.id == id) {
        dimensoes_ = {m.largura, m.altura};
        return {};
      }
    return std::unexpected(capture::ErroCaptura(capture::erro::MonitorInexistente{id}));
  }
  capture::Dimensoes dimensoes() const override { return dimensoes_; }
  std::expected<void, capture::ErroCaptura> reiniciar() override { return {}; }

 private:
  std::shared_ptr<RelogioManual> relogio_;
  Roteiro roteiro_;
  std::vector<capture::MonitorDaCaptura> monitores_;
  std::chrono::nanoseconds espera_;
  capture::Dimensoes dimensoes_;
  std::uint64_t n_ = 0;
};

// Everything the loop meets in these tests: the scripted capturer (one
// monitor of largura × altura unless told), the manual clock (also moved by
// the pause), fake encoders for every rebuild, the given variables and
// adaptive switch. What it was asked is kept for the test.
struct CenaDaCaptura {
  std::shared_ptr<RelogioManual> relogio = std::make_shared<RelogioManual>();
  std::map<std::string, std::string> variaveis;
  bool adaptativa = false;
  std::chrono::nanoseconds espera = std::chrono::milliseconds(20);
  std::vector<capture::MonitorDaCaptura> monitores;

  struct Registro {
    std::mutex m;
    std::vector<Instante> pausas;
    std::vector<proto::GeometriaDaTela> codificadores_abertos;
    std::vector<std::uint32_t> bitrates_de_abertura;
  };
  std::shared_ptr<Registro> registro = std::make_shared<Registro>();

  AmbienteDaCaptura ambiente(Roteiro roteiro) const {
    AmbienteDaCaptura a;
    auto relogio = this->relogio;
    auto monitores = this->monitores;
    auto espera = this->espera;
    a.abrir_captura = [relogio, roteiro, monitores, espera]()
        -> std::expected<std::unique_ptr<capture::Capturador>, capture::ErroCaptura> {
      return std::make_unique<CapturadorRoteirizado>(relogio, roteiro, monitores, espera);
    };
    a.agora = [relogio] { return relogio->agora(); };
    auto registro = this->registro;
    a.dormir = [relogio, registro](std::chrono::nanoseconds d) {
      {
        std::lock_guard g(registro->m);
        registro->pausas.push_back(relogio->agora());
      }
      relogio->avancar(d);
    };
    a.abrir_codificador = [registro](const proto::GeometriaDaTela& tela, std::uint32_t, std::uint32_t kbps,
                                     std::span<const proto::CodecKind>)
        -> std::expected<std::unique_ptr<video::Codificador>, ErroDoHost> {
      std::lock_guard g(registro->m);
      registro->codificadores_abertos.push_back(tela);
      registro->bitrates_de_abertura.push_back(kbps);
      return std::make_unique<video::CodificadorFalso>(capture::Dimensoes{tela.largura, tela.altura});
    };
    auto variaveis = this->variaveis;
    a.variavel = [variaveis](std::string_view nome) -> std::optional<std::string> {
      auto i = variaveis.find(std::string(nome));
      if (i == variaveis.end()) return std::nullopt;
      return i->second;
    };
    const bool adaptativa = this->adaptativa;
    a.adaptativa = [adaptativa] { return adaptativa; };
    return a;
  }
};

// Reads every frame item on a thread of its own until every sender is gone.
class ColetorDeQuadros {
 public:
  explicit ColetorDeQuadros(Receptor<QuadroDaCaptura> r)
      : t_([this, r = std::move(r)]() mutable {
          while (auto q = r.receber_bloqueando()) {
            std::lock_guard g(m_);
            quadros_.push_back(std::move(*q));
            cv_.notify_all();
          }
          std::lock_guard g(m_);
          fim_ = true;
          cv_.notify_all();
        }) {}
  ~ColetorDeQuadros() { t_.join(); }

  // Whether the channel ended within the deadline.
  bool esperar_fim(std::chrono::seconds prazo = std::chrono::seconds(60)) {
    std::unique_lock g(m_);
    return cv_.wait_for(g, prazo, [&] { return fim_; });
  }
  // Whether `condicao` held of the frames within the deadline.
  bool esperar(const std::function<bool(const std::vector<QuadroDaCaptura>&)>& condicao,
               std::chrono::seconds prazo = std::chrono::seconds(30)) {
    std::unique_lock g(m_);
    return cv_.wait_for(g, prazo, [&] { return condicao(quadros_); });
  }
  std::vector<QuadroDaCaptura> quadros() {
    std::lock_guard g(m_);
    return quadros_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<QuadroDaCaptura> quadros_;
  bool fim_ = false;
  std::thread t_;
};

}  // namespace qor::host::teste
