#!/usr/bin/perl
# Reads a manual page in roff and writes it with no space where the source wrapped a line between
# two Japanese characters: roff makes a space of every line end, and Japanese puts none between
# its words. Such a line ends with \c (no space) and the next begins with \: (a line may still
# break there, as Japanese text may between any two characters).
use strict;
use warnings;
use utf8;
binmode STDIN, ':encoding(UTF-8)';
binmode STDOUT, ':encoding(UTF-8)';
local $/;
my $page = <STDIN>;
# Hiragana, katakana, kanji, Japanese punctuation and full-width forms.
my $japanese = qr/[\x{3000}-\x{30ff}\x{4e00}-\x{9fff}\x{ff00}-\x{ffef}]/;
$page =~ s/($japanese)\n(?=$japanese)/$1\\c\n\\:/g;
print $page;
