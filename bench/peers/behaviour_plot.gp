# SPDX-License-Identifier: BSD-3-Clause
# Level and gain against time for the behaviour benchmark's pause-heavy
# noisy case; scripts/behaviour-bench.sh sets `data` and `out`.
# Columns: 1 time, 2 input level, then output level and gain per row in the
# table's order (plugin S16, S32, capture example, speexdsp, webrtc
# adaptive, webrtc fixed).
set terminal pngcairo size 1100,700 font ",10"
set output out
set multiplot layout 2,1
set grid
set key outside right
set xrange [0:23]
set ylabel "level, dBFS (10 ms RMS)"
set yrange [-100:0]
plot data using 1:2 with lines lw 1 lc rgb "#999999" title "input", \
     data using 1:5 with lines lw 1 lc rgb "#d62728" title "plugin, defaults, S32", \
     data using 1:7 with lines lw 1 lc rgb "#1f77b4" title "plugin, capture example, S32", \
     data using 1:9 with lines lw 1 lc rgb "#2ca02c" title "speexdsp", \
     data using 1:11 with lines lw 1 lc rgb "#9467bd" title "webrtc adaptive"
set xlabel "time, s"
set ylabel "gain, dB"
set yrange [-20:70]
plot data using 1:6 with lines lw 1.5 lc rgb "#d62728" title "plugin, defaults, S32", \
     data using 1:8 with lines lw 1.5 lc rgb "#1f77b4" title "plugin, capture example, S32", \
     data using 1:10 with lines lw 1.5 lc rgb "#2ca02c" title "speexdsp", \
     data using 1:12 with lines lw 1.5 lc rgb "#9467bd" title "webrtc adaptive"
unset multiplot
