# SPDX-License-Identifier: BSD-3-Clause
# Level and gain against time for one talker peaking at -40 dBFS in a pink
# room at -60 dBFS RMS, speaking in bursts with pauses of 1, 2, 4, 8 and
# 1 s; scripts/behaviour-bench.sh sets `dir`.  Columns: 1 time, 2 input
# level, then output level and gain per microphone contender.
data = dir.'/pauses.csv'
set terminal pngcairo size 1100,700 font ",10"
set output dir.'/pauses.png'
stats data using 1 nooutput
columns = STATS_columns
set multiplot layout 2,1
set grid
set key outside right font ",9"
set xrange [0:32]
set ylabel "level, dBFS (10 ms RMS)"
set yrange [-100:0]
plot data using 1:2 with lines lw 1 lc rgb "#999999" title "input", \
     for [i=3:columns:2] data using 1:i with lines lw 1 lc (i/2) title columnheader(i)
set xlabel "time, s"
set ylabel "gain, dB"
set yrange [-20:70]
plot for [i=4:columns:2] data using 1:i with lines lw 1.5 lc ((i-1)/2) title columnheader(i)
unset multiplot
