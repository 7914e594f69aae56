"""Offline stand-in for the edge-tts package: the command line only (python3 -m edge_tts)."""
