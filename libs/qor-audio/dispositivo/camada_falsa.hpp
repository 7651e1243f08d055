#pragma once
// A scripted sound system. Its device has the name, mix format and ranges
// the script gives (or the errors it gives in their place); a started stream
// runs its callbacks on a thread of the fake's own, one device buffer per
// request of the test: `entregar` hands a capture stream a buffer of bytes
// in the stream's format, `pedir` has an output stream fill a buffer and
// returns it. The callback thread allocates nothing once started, so a test
// can check that the callbacks do not either.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "qor-audio/dispositivo/camada.hpp"

namespace qor::audio {

struct RoteiroDeSomFalso {
  bool tem_dispositivo = true;
  std::expected<std::string, std::string> nome = std::string("Saída falsa");
  std::expected<FormatoDeStream, std::string> mistura = FormatoDeStream{2, 48000, FormatoDeAmostra::F32};
  std::expected<std::vector<FaixaDeSaida>, std::string> faixas = std::vector<FaixaDeSaida>{};
  std::optional<std::string> falha_ao_construir;
  std::optional<std::string> falha_ao_iniciar;
  std::size_t maior_buffer = 1 << 20;  // bytes of one device buffer
};

class SomFalso : public std::enable_shared_from_this<SomFalso> {
 public:
  static std::shared_ptr<SomFalso> criar(RoteiroDeSomFalso roteiro);

  FabricaDeCamada fabrica();

  // Each waits until the callback has returned; false (nothing sent) when no
  // stream of that kind is running or the buffer is larger than the script's.
  bool entregar(std::span<const std::byte> bytes);
  std::optional<std::vector<std::byte>> pedir(std::size_t amostras);
  void falhar(std::string erro);  // the error callback, on the callback thread

  // The format of the stream last built, and whether one is running now.
  std::optional<FormatoDeStream> formato_da_stream() const;
  bool rodando() const;
  // Waits until a stream runs (true) or the deadline passes.
  bool esperar_stream(std::chrono::steady_clock::duration prazo) const;
  std::thread::id thread_dos_callbacks() const;

 private:
  explicit SomFalso(RoteiroDeSomFalso r);
  friend class CamadaFalsa;
  friend class DispositivoFalso;
  friend class StreamFalsa;

  enum class Pedido { Nada, Entregar, Pedir, Falhar, Sair };
  bool executar(Pedido p, std::size_t n, bool captura);
  void laco();

  RoteiroDeSomFalso roteiro_;
  mutable std::mutex mutex_;
  mutable std::condition_variable mudou_;
  std::optional<FormatoDeStream> formato_;
  bool captura_ = false;
  bool rodando_ = false;
  DadosDeEntrada entrada_;
  DadosDeSaida saida_;
  ErroDeStream erro_;
  Pedido pedido_ = Pedido::Nada;
  std::size_t n_ = 0;
  std::string texto_do_erro_;
  std::vector<std::byte> buffer_;
  std::thread thread_;
  std::thread::id id_;
};

}  // namespace qor::audio
