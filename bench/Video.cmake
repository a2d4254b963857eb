# The film reader decoding and copying a 1080p H.264 film, beside the ffmpeg command decoding the
# same film to nothing. The film is made by the ffmpeg command at build time.
if(TARGET orv_win)
  set(VIDEO_BENCH_FILM ${CMAKE_CURRENT_BINARY_DIR}/video-bench-1080p.mp4)
  add_custom_command(OUTPUT ${VIDEO_BENCH_FILM}
    COMMAND ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30:d=10
            -c:v libx264 -preset veryfast -pix_fmt yuv420p ${VIDEO_BENCH_FILM}
    COMMENT "Making the film reader's benchmark film")
  add_custom_target(video_bench_film DEPENDS ${VIDEO_BENCH_FILM})

  add_executable(video_bench ${CMAKE_CURRENT_LIST_DIR}/VideoBench.cpp ${CMAKE_CURRENT_LIST_DIR}/RatioReporter.cpp)
  target_compile_options(video_bench PRIVATE ${MOLLO_ARCH_FLAGS})
  target_compile_definitions(video_bench PRIVATE VIDEO_BENCH_FILM="${VIDEO_BENCH_FILM}")
  target_link_libraries(video_bench PRIVATE orv_win benchmark::benchmark)
  add_dependencies(video_bench video_bench_film)
endif()
