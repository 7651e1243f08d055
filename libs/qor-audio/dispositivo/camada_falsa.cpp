/*
 * Implements a fake sound system in which one shared `SomFalso` holds the script, the callbacks
 * and the device buffer, while layer, device and stream are thin handles that keep it alive.
 * Building a stream stores its format and callbacks there, and starting it launches a thread in
 * `laco`. A test call then posts one request in `pedido_` and sleeps on `mudou_` until the loop
 * sets it back to `Nada`. `mutex_` guards this exchange but is released while a callback runs.
 * There is a single slot for stream state, so building another stream replaces the callbacks of
 * the one before.
 */
#include "qor-audio/dispositivo/camada_falsa.hpp"

#include <algorithm>
#include <cstring>

namespace qor::audio {

class StreamFalsa final : public StreamDeAudio {
 public:
  explicit StreamFalsa(std::shared_ptr<SomFalso> s) : s_(std::move(s)) {}
  ~StreamFalsa() override {
    std::thread t;
    {
      std::lock_guard g(s_->mutex_);
      if (!s_->rodando_) return;
      s_->pedido_ = SomFalso::Pedido::Sair;
      // Taking the thread out of the shared state lets `join` run without the mutex, which `laco`
      // needs in order to see `Sair` and return. It also leaves `thread_` empty, as assigning over
      // a joinable thread would terminate the program.
      t = std::move(s_->thread_);
    }
    s_->mudou_.notify_all();
    t.join();
    std::lock_guard g(s_->mutex_);
    s_->rodando_ = false;
    s_->pedido_ = SomFalso::Pedido::Nada;
    // The callbacks are dropped only after the join, when no thread can still be inside them.
    s_->entrada_ = nullptr;
    s_->saida_ = nullptr;
    s_->erro_ = nullptr;
    s_->mudou_.notify_all();
  }

  std::expected<void, std::string> iniciar() override {
    if (s_->roteiro_.falha_ao_iniciar) return std::unexpected(*s_->roteiro_.falha_ao_iniciar);
    std::lock_guard g(s_->mutex_);
    s_->pedido_ = SomFalso::Pedido::Nada;
    // A raw pointer is enough, because this stream's `s_` keeps the object alive until the
    // destructor has joined the thread. The new thread blocks on the mutex until this method
    // returns, so it sees `id_` and `rodando_` already set.
    s_->thread_ = std::thread([s = s_.get()] { s->laco(); });
    s_->id_ = s_->thread_.get_id();
    s_->rodando_ = true;
    s_->mudou_.notify_all();
    return {};
  }

 private:
  std::shared_ptr<SomFalso> s_;
};

class DispositivoFalso final : public DispositivoDeSaida {
 public:
  explicit DispositivoFalso(std::shared_ptr<SomFalso> s) : s_(std::move(s)) {}
  std::expected<std::string, std::string> nome() override { return s_->roteiro_.nome; }
  std::expected<FormatoDeStream, std::string> formato_de_mistura() override { return s_->roteiro_.mistura; }
  std::expected<std::vector<FaixaDeSaida>, std::string> faixas_de_saida() override { return s_->roteiro_.faixas; }
  std::expected<std::unique_ptr<StreamDeAudio>, std::string> construir_loopback(const FormatoDeStream& f,
                                                                                DadosDeEntrada dados,
                                                                                ErroDeStream erro) override {
    return construir(true, f, std::move(dados), {}, std::move(erro));
  }
  std::expected<std::unique_ptr<StreamDeAudio>, std::string> construir_saida(const FormatoDeStream& f,
                                                                             DadosDeSaida dados,
                                                                             ErroDeStream erro) override {
    return construir(false, f, {}, std::move(dados), std::move(erro));
  }

 private:
  std::expected<std::unique_ptr<StreamDeAudio>, std::string> construir(bool captura, const FormatoDeStream& f,
                                                                      DadosDeEntrada entrada, DadosDeSaida saida,
                                                                      ErroDeStream erro) {
    // A scripted failure leaves the previously stored format and callbacks as they were.
    if (s_->roteiro_.falha_ao_construir) return std::unexpected(*s_->roteiro_.falha_ao_construir);
    std::lock_guard g(s_->mutex_);
    s_->formato_ = f;
    s_->captura_ = captura;
    s_->entrada_ = std::move(entrada);
    s_->saida_ = std::move(saida);
    s_->erro_ = std::move(erro);
    return std::make_unique<StreamFalsa>(s_);
  }
  std::shared_ptr<SomFalso> s_;
};

class CamadaFalsa final : public CamadaDeAudio {
 public:
  explicit CamadaFalsa(std::shared_ptr<SomFalso> s) : s_(std::move(s)) {}
  std::unique_ptr<DispositivoDeSaida> dispositivo_de_saida_padrao() override;

 private:
  std::shared_ptr<SomFalso> s_;
};

// The buffer gets its full size here and is never resized, so its size is also the limit on a
// request. `roteiro_` is declared before `buffer_` and is therefore ready to be read.
SomFalso::SomFalso(RoteiroDeSomFalso r) : roteiro_(std::move(r)), buffer_(roteiro_.maior_buffer) {}

std::shared_ptr<SomFalso> SomFalso::criar(RoteiroDeSomFalso roteiro) {
  return std::shared_ptr<SomFalso>(new SomFalso(std::move(roteiro)));
}

std::unique_ptr<DispositivoDeSaida> CamadaFalsa::dispositivo_de_saida_padrao() {
  if (!s_->roteiro_.tem_dispositivo) return nullptr;
  return std::make_unique<DispositivoFalso>(s_);
}

FabricaDeCamada SomFalso::fabrica() {
  // The lambda's shared pointer keeps the fake alive as long as the factory, and every layer it
  // makes works on the same state.
  return [s = shared_from_this()]() -> std::unique_ptr<CamadaDeAudio> { return std::make_unique<CamadaFalsa>(s); };
}

void SomFalso::laco() {
  std::unique_lock g(mutex_);
  for (;;) {
    mudou_.wait(g, [&] { return pedido_ != Pedido::Nada; });
    if (pedido_ == Pedido::Sair) return;
    // The callbacks run outside the fake's lock, as a device thread's would.
    const Pedido p = pedido_;
    // `buffer_` and `n_` are read without the lock from here on. That holds because `executar` and
    // `entregar` refuse to touch them until `pedido_` is `Nada` again.
    g.unlock();
    if (p == Pedido::Entregar) entrada_(buffer_.data(), n_);
    if (p == Pedido::Pedir) saida_(buffer_.data(), n_);
    if (p == Pedido::Falhar) erro_(texto_do_erro_);
    g.lock();
    pedido_ = Pedido::Nada;
    mudou_.notify_all();
  }
}

bool SomFalso::executar(Pedido p, std::size_t n, bool captura) {
  std::unique_lock g(mutex_);
  if (!rodando_ || pedido_ != Pedido::Nada) return false;
  // An error request carries no samples, so it skips the direction and size checks. For the rest,
  // a buffer of 1,048,576 bytes takes at most 262,144 F32 samples.
  if (p != Pedido::Falhar && (captura_ != captura || n * bytes_por_amostra(formato_->formato) > buffer_.size()))
    return false;
  pedido_ = p;
  n_ = n;
  mudou_.notify_all();
  mudou_.wait(g, [&] { return pedido_ == Pedido::Nada || !rodando_; });
  return true;
}

bool SomFalso::entregar(std::span<const std::byte> bytes) {
  const auto f = formato_da_stream();
  if (!f || bytes.size() > buffer_.size()) return false;
  {
    std::lock_guard g(mutex_);
    if (pedido_ != Pedido::Nada) return false;
    std::copy(bytes.begin(), bytes.end(), buffer_.begin());
  }
  // The division drops an incomplete sample at the end: 10 bytes of F32 are delivered as 2
  // samples.
  return executar(Pedido::Entregar, bytes.size() / bytes_por_amostra(f->formato), true);
}

std::optional<std::vector<std::byte>> SomFalso::pedir(std::size_t amostras) {
  const auto f = formato_da_stream();
  if (!f || !executar(Pedido::Pedir, amostras, false)) return std::nullopt;
  std::lock_guard g(mutex_);
  // `executar` has accepted this size, so the copy stays inside the buffer. The buffer is not
  // cleared between requests: slots the callback leaves unwritten show older bytes.
  const std::size_t n = amostras * bytes_por_amostra(f->formato);
  return std::vector<std::byte>(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
}

void SomFalso::falhar(std::string erro) {
  {
    std::lock_guard g(mutex_);
    texto_do_erro_ = std::move(erro);
  }
  executar(Pedido::Falhar, 0, false);
}

std::optional<FormatoDeStream> SomFalso::formato_da_stream() const {
  std::lock_guard g(mutex_);
  return formato_;
}

bool SomFalso::rodando() const {
  std::lock_guard g(mutex_);
  return rodando_;
}

bool SomFalso::esperar_stream(std::chrono::steady_clock::duration prazo) const {
  std::unique_lock g(mutex_);
  return mudou_.wait_for(g, prazo, [&] { return rodando_; });
}

std::thread::id SomFalso::thread_dos_callbacks() const {
  std::lock_guard g(mutex_);
  // The id outlives the stream, since it is only replaced by the next start.
  return id_;
}

}  // namespace qor::audio
