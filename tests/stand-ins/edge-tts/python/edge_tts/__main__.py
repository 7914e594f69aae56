"""Offline stand-in for the edge-tts command line: speaks with espeak-ng, encodes MP3 with ffmpeg
and writes SRT captions timed from the real audio, one cue per sentence.

Takes the real tool's options (--text/--file, --voice, --rate, --volume, --pitch,
--write-media, --write-subtitles, --list-voices, --proxy, --words-in-cue) and its exit status
convention (0 on success). The voice's language prefix picks the espeak-ng voice
(ja-JP-NanamiNeural -> ja, zh-CN-XiaoxiaoNeural -> cmn, pt-BR-... -> pt-br); a voice whose
language espeak-ng does not speak fails like an unknown voice of the real tool.
"""

import argparse
import re
import subprocess
import sys
import tempfile
import wave
from pathlib import Path

DEFAULT_VOICE = "en-US-AriaNeural"
ESPEAK_DEFAULT_WPM = 175
PAUSE_SECONDS = 0.3  # between sentences, so the cues have gaps like real speech
VOICE_NAME = re.compile(r"^([a-z]{2,3})-([A-Za-z0-9]+)-([A-Za-z0-9]+)$")
# Espeak-ng names Mandarin "cmn" where the speech service says "zh".
LANGUAGE_ALIASES = {"zh": "cmn"}
# A sentence ends at . ! ? followed by white space, at an ideographic full stop or mark, or at
# a line break.
SENTENCE_BREAK = re.compile(r"(?<=[.!?\u2026])\s+|(?<=[\u3002\uff01\uff1f])|\s*\n\s*")


def fail(message):
    sys.stderr.write("edge-tts: %s\n" % message)
    return 1


def espeak_languages():
    out = subprocess.run(["espeak-ng", "--voices"], capture_output=True, text=True,
                         check=True).stdout
    return {line.split()[1].lower() for line in out.splitlines()[1:] if len(line.split()) > 1}


def espeak_voice_for(voice):
    match = VOICE_NAME.match(voice)
    if not match:
        return None
    language, region = match.group(1), match.group(2).lower()
    language = LANGUAGE_ALIASES.get(language, language)
    available = espeak_languages()
    for candidate in ("%s-%s" % (language, region), language):
        if candidate in available:
            return candidate
    return None


def percent(value, name):
    match = re.fullmatch(r"([+-]\d+)%", value)
    if not match:
        raise ValueError("invalid %s '%s' (expected e.g. +10%%)" % (name, value))
    return int(match.group(1))


def split_sentences(text):
    return [piece.strip() for piece in SENTENCE_BREAK.split(text) if piece and piece.strip()]


def speak(sentence, espeak_voice, speed, amplitude, pitch, folder, index):
    text_file = folder / ("s%d.txt" % index)
    wav_file = folder / ("s%d.wav" % index)
    text_file.write_text(sentence, encoding="utf-8")
    subprocess.run(["espeak-ng", "-b", "1", "-v", espeak_voice, "-s", str(speed),
                    "-a", str(amplitude), "-p", str(pitch), "-w", str(wav_file),
                    "-f", str(text_file)],
                   check=True, stdout=subprocess.DEVNULL)
    return wav_file


def srt_time(seconds):
    millis = int(round(seconds * 1000))
    hours, millis = divmod(millis, 3600000)
    minutes, millis = divmod(millis, 60000)
    secs, millis = divmod(millis, 1000)
    return "%02d:%02d:%02d,%03d" % (hours, minutes, secs, millis)


def synthesize(text, espeak_voice, speed, amplitude, pitch, folder):
    """Speaks each sentence on its own, joins the audio and returns (wav path, cues)."""
    sentences = split_sentences(text)
    if not sentences:
        raise RuntimeError("No audio was received. Please verify that your parameters are correct.")
    joined = folder / "joined.wav"
    cues = []
    offset = 0.0
    with wave.open(str(joined), "wb") as out:
        params = None
        for index, sentence in enumerate(sentences):
            with wave.open(str(speak(sentence, espeak_voice, speed, amplitude, pitch, folder,
                                     index)), "rb") as part:
                if params is None:
                    params = part.getparams()
                    out.setparams(params)
                    pause = b"\0" * (int(params.framerate * PAUSE_SECONDS) * params.sampwidth
                                     * params.nchannels)
                frames = part.readframes(part.getnframes())
                duration = part.getnframes() / float(part.getframerate())
            if index > 0:
                out.writeframes(pause)
                offset += PAUSE_SECONDS
            out.writeframes(frames)
            cues.append((offset, offset + duration, sentence))
            offset += duration
    return joined, cues


def write_srt(cues):
    blocks = []
    for number, (start, end, sentence) in enumerate(cues, 1):
        blocks.append("%d\n%s --> %s\n%s\n" % (number, srt_time(start), srt_time(end), sentence))
    return "\n".join(blocks) + "\n"


def encode_mp3(wav, media_path):
    target = media_path if media_path and media_path != "-" else "pipe:1"
    subprocess.run(["ffmpeg", "-y", "-loglevel", "error", "-i", str(wav), "-ac", "1",
                    "-ar", "24000", "-codec:a", "libmp3lame", "-b:a", "48k", "-f", "mp3", target],
                   check=True, stdin=subprocess.DEVNULL)


def list_voices():
    # Any voice name of the real service whose language (and region) espeak-ng speaks will do.
    print("espeak-ng languages; a voice such as en-US-AriaNeural maps to en-us, else to en:")
    for language in sorted(espeak_languages()):
        print(language)
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="edge-tts",
        description="Offline stand-in for Microsoft Edge's online text-to-speech service "
                    "(speaks with espeak-ng).")
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("-t", "--text", help="what TTS will say")
    source.add_argument("-f", "--file", help="same as --text but read from file ('-' for stdin)")
    source.add_argument("-l", "--list-voices", action="store_true",
                        help="lists available voices and exits")
    parser.add_argument("-v", "--voice", default=DEFAULT_VOICE,
                        help="voice for TTS. Default: %(default)s")
    parser.add_argument("--rate", default="+0%", help="set TTS rate. Default %(default)s.")
    parser.add_argument("--volume", default="+0%", help="set TTS volume. Default %(default)s.")
    parser.add_argument("--pitch", default="+0Hz", help="set TTS pitch. Default %(default)s.")
    parser.add_argument("--words-in-cue", type=float, default=10,
                        help="accepted for compatibility; cues here are whole sentences")
    parser.add_argument("--write-media", help="send media output to file instead of stdout")
    parser.add_argument("--write-subtitles",
                        help="send subtitle output to provided file instead of stderr")
    parser.add_argument("--proxy", help="accepted for compatibility; nothing goes online")
    args = parser.parse_args(argv)

    if args.list_voices:
        return list_voices()
    if args.file is not None:
        text = sys.stdin.read() if args.file == "-" else Path(args.file).read_text(encoding="utf-8")
    else:
        text = args.text

    try:
        espeak_voice = espeak_voice_for(args.voice)
    except (OSError, subprocess.CalledProcessError) as error:
        return fail("espeak-ng is not usable: %s" % error)
    if espeak_voice is None:
        return fail("Invalid voice '%s'." % args.voice)
    try:
        speed = max(80, int(ESPEAK_DEFAULT_WPM * (100 + percent(args.rate, "rate")) / 100))
        amplitude = max(0, min(200, 100 + percent(args.volume, "volume")))
        pitch_match = re.fullmatch(r"([+-]\d+)Hz", args.pitch)
        if not pitch_match:
            raise ValueError("invalid pitch '%s' (expected e.g. +0Hz)" % args.pitch)
        pitch = max(0, min(99, 50 + int(pitch_match.group(1)) // 2))
    except ValueError as error:
        return fail(str(error))

    try:
        with tempfile.TemporaryDirectory(prefix="edge-tts-stand-in-") as folder:
            wav, cues = synthesize(text, espeak_voice, speed, amplitude, pitch, Path(folder))
            encode_mp3(wav, args.write_media)
    except (RuntimeError, OSError, subprocess.CalledProcessError) as error:
        return fail(str(error))

    captions = write_srt(cues)
    if args.write_subtitles and args.write_subtitles != "-":
        Path(args.write_subtitles).write_text(captions, encoding="utf-8")
    else:
        sys.stderr.write(captions)
    return 0


if __name__ == "__main__":
    sys.exit(main())
