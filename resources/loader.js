// Stand-in until the loader lands; Tarvel installs whatever file ships here.
