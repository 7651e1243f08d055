#pragma once
// What the WebRTC tests share: a thread pool running one io_context, a
// candidate relay between two connections in one process, and real H.264
// access units from GStreamer's own encoder.
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "qor-transport/webrtc/webrtc_conexao.hpp"

namespace qor::transport::teste {

class Laco {
 public:
  Laco() : guarda_(io_.get_executor()) {
    for (int i = 0; i < kFios; ++i)
      fios_.emplace_back([this] {
        io_.run();
        std::lock_guard g(m_);
        ++parados_;
        parou_.notify_all();
      });
  }
  // Lets what is still running end by itself (tasks that are stopped midway
  // would drop their channels after the runtime is gone), for at most 5 s.
  ~Laco() {
    guarda_.reset();
    {
      std::unique_lock g(m_);
      parou_.wait_for(g, std::chrono::seconds(5), [this] { return parados_ == kFios; });
    }
    io_.stop();
    for (auto& f : fios_) f.join();
  }
  boost::asio::any_io_executor executor() { return io_.get_executor(); }

  template <class F>
  void executar(F corpo, std::chrono::seconds limite = std::chrono::seconds(60)) {
    auto fut = boost::asio::co_spawn(io_, corpo(), boost::asio::use_future);
    ASSERT_EQ(fut.wait_for(limite), std::future_status::ready) << "o teste não terminou a tempo";
    fut.get();
  }

 private:
  static constexpr int kFios = 2;
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guarda_;
  std::mutex m_;
  std::condition_variable parou_;
  int parados_ = 0;
  std::vector<std::thread> fios_;
};

inline boost::asio::awaitable<void> pausa(boost::asio::any_io_executor ex, std::chrono::milliseconds d) {
  boost::asio::steady_timer t(ex, d);
  co_await t.async_wait(boost::asio::use_awaitable);
}

// Candidates of one side, held until the other side can take them.
class Retransmissor {
 public:
  void candidato(CandidatoIce c) {
    std::lock_guard g(m_);
    if (alvo_) {
      (void)alvo_->adicionar_candidato(c);
    } else {
      pendentes_.push_back(std::move(c));
    }
  }
  void ligar(ConexaoWebRtc* alvo) {
    std::lock_guard g(m_);
    alvo_ = alvo;
    if (!alvo_) return;
    for (auto& c : pendentes_) (void)alvo_->adicionar_candidato(c);
    pendentes_.clear();
  }

 private:
  std::mutex m_;
  ConexaoWebRtc* alvo_ = nullptr;
  std::vector<CandidatoIce> pendentes_;
};

struct QuadroH264 {
  std::vector<std::uint8_t> dados;
  bool chave;
};

// A keyframe followed by delta frames, Annex B access units.
inline std::vector<QuadroH264> quadros_h264(int n) {
  gst_init(nullptr, nullptr);
  std::string desc = "videotestsrc num-buffers=" + std::to_string(n) +
                     " ! video/x-raw,width=320,height=240,framerate=30/1 ! x264enc tune=zerolatency "
                     "speed-preset=ultrafast key-int-max=1000 ! video/x-h264,stream-format=byte-stream,alignment=au "
                     "! appsink name=s sync=false";
  GstElement* p = gst_parse_launch(desc.c_str(), nullptr);
  GstElement* s = gst_bin_get_by_name(GST_BIN(p), "s");
  gst_element_set_state(p, GST_STATE_PLAYING);
  std::vector<QuadroH264> quadros;
  while (GstSample* a = gst_app_sink_pull_sample(GST_APP_SINK(s))) {
    GstBuffer* b = gst_sample_get_buffer(a);
    QuadroH264 q{std::vector<std::uint8_t>(gst_buffer_get_size(b)), !GST_BUFFER_FLAG_IS_SET(b, GST_BUFFER_FLAG_DELTA_UNIT)};
    gst_buffer_extract(b, 0, q.dados.data(), q.dados.size());
    quadros.push_back(std::move(q));
    gst_sample_unref(a);
  }
  gst_element_set_state(p, GST_STATE_NULL);
  gst_object_unref(s);
  gst_object_unref(p);
  return quadros;
}

// The NAL units of an Annex B access unit, without their start codes.
inline std::vector<std::vector<std::uint8_t>> unidades_nal(std::span<const std::uint8_t> au) {
  std::vector<std::size_t> inicios, fins;
  for (std::size_t i = 0; i + 2 < au.size(); ++i) {
    if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
      fins.push_back(i > 0 && au[i - 1] == 0 ? i - 1 : i);
      inicios.push_back(i + 3);
      i += 2;
    }
  }
  fins.push_back(au.size());
  std::vector<std::vector<std::uint8_t>> nals;
  for (std::size_t k = 0; k < inicios.size(); ++k)
    nals.emplace_back(au.begin() + static_cast<std::ptrdiff_t>(inicios[k]), au.begin() + static_cast<std::ptrdiff_t>(fins[k + 1]));
  return nals;
}

}  // namespace qor::transport::teste
