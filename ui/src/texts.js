// The page's texts in its eight UI languages, and the lookup that fills them in.
// Pure module: no DOM, so the table and the lookup can be tested on their own.

/** UI languages, in the order of the language select and of the voice groups. */
export const UI_LANGUAGES = [
  { code: 'en', name: 'English' },
  { code: 'zh', name: '简体中文' },
  { code: 'ja', name: '日本語' },
  { code: 'ko', name: '한국어' },
  { code: 'de', name: 'Deutsch' },
  { code: 'fr', name: 'Français' },
  { code: 'es', name: 'Español' },
  { code: 'pt', name: 'Português' },
];

export const UI_LANGUAGE_CODES = UI_LANGUAGES.map((l) => l.code);

/** Default base address of the user's own chat-completions endpoint and model (placeholders). */
export const DEFAULT_CHAT_BASE_URL = 'https://openrouter.ai/api/v1';
export const DEFAULT_CHAT_MODEL = 'openai/gpt-4o-mini';

// Rows: key -> texts in the order of UI_LANGUAGES (en, zh, ja, ko, de, fr, es, pt).
const ROWS = {
  'brand.tagline': ['URL → Short Video', '网址 → 短视频', 'URL → ショート動画', 'URL → 짧은 영상', 'URL → Kurzes Video', 'URL → Vidéo courte', 'URL → Video corto', 'URL → Vídeo curto'],
  'nav.workflow': ['Workflow', '工作流程', 'ワークフロー', '작업 흐름', 'Ablauf', 'Étapes', 'Flujo de trabajo', 'Fluxo de trabalho'],
  'log.title': ['Log', '日志', 'ログ', '로그', 'Protokoll', 'Journal', 'Registro', 'Registro'],
  // Log notices that follow the UI language: a player that cannot play, secrets kept in memory.
  'log.voicePlayFail': [
    '❌ Voiceover playback failed: {e}',
    '❌ 配音无法播放：{e}',
    '❌ ナレーションを再生できません: {e}',
    '❌ 내레이션을 재생할 수 없습니다: {e}',
    '❌ Sprachaufnahme kann nicht abgespielt werden: {e}',
    '❌ Impossible de lire la voix off : {e}',
    '❌ No se puede reproducir la locución: {e}',
    '❌ Não foi possível reproduzir a narração: {e}',
  ],
  'log.videoPlayFail': [
    '❌ Video playback failed: {e}',
    '❌ 视频无法播放：{e}',
    '❌ 動画を再生できません: {e}',
    '❌ 영상을 재생할 수 없습니다: {e}',
    '❌ Video kann nicht abgespielt werden: {e}',
    '❌ Impossible de lire la vidéo : {e}',
    '❌ No se puede reproducir el vídeo: {e}',
    '❌ Não foi possível reproduzir o vídeo: {e}',
  ],
  'log.secretsInMemory': [
    '⚠️ No secret service answered — your API key and sign-in are kept only until Lumaframe closes',
    '⚠️ 没有可用的密钥服务 — API 密钥和登录状态只保留到 Lumaframe 关闭为止',
    '⚠️ シークレットサービスが応答しません — API キーとサインインは Lumaframe を閉じるまでしか保持されません',
    '⚠️ 비밀 저장 서비스가 응답하지 않습니다 — API 키와 로그인은 Lumaframe를 닫을 때까지만 유지됩니다',
    '⚠️ Kein Schlüsseldienst antwortet — API-Schlüssel und Anmeldung bleiben nur erhalten, bis Lumaframe geschlossen wird',
    "⚠️ Aucun service de secrets ne répond — la clé API et la connexion ne sont gardées que jusqu'à la fermeture de Lumaframe",
    '⚠️ Ningún servicio de secretos responde — la clave API y la sesión solo se guardan hasta cerrar Lumaframe',
    '⚠️ Nenhum serviço de segredos respondeu — a chave de API e o login só ficam guardados até fechar o Lumaframe',
  ],
  'lang.label': ['Language', '界面语言', '言語', '언어', 'Sprache', 'Langue', 'Idioma', 'Idioma'],
  'btn.running': ['Running...', '处理中...', '実行中...', '진행 중...', 'Läuft...', 'En cours...', 'Procesando...', 'Processando...'],

  'step1.name': ['Crawl & Screenshot', '抓取与截图', '取得とスクリーンショット', '크롤링 및 스크린샷', 'Abruf & Screenshot', 'Exploration & captures', 'Rastreo y capturas', 'Rastreio e capturas'],
  'step1.sub': ['Fetch page + capture', '获取页面 + 截图', 'ページ取得 + キャプチャ', '페이지 가져오기 + 캡처', 'Seite laden + aufnehmen', 'Page + captures', 'Página + capturas', 'Página + capturas'],
  'step1.urlLabel': ['Website URL', '网站网址', 'ウェブサイトのURL', '웹사이트 URL', 'Website-URL', 'URL du site', 'URL del sitio web', 'URL do site'],
  'step1.crawlBtn': ['🔍 Crawl', '🔍 抓取', '🔍 取得', '🔍 크롤링', '🔍 Abrufen', '🔍 Explorer', '🔍 Rastrear', '🔍 Rastrear'],
  'step1.screenshots': ['🖼 Screenshots', '🖼 截图', '🖼 スクリーンショット', '🖼 스크린샷', '🖼 Screenshots', "🖼 Captures d'écran", '🖼 Capturas de pantalla', '🖼 Capturas de tela'],
  'step1.noShots': [
    'No screenshots captured (will use placeholder shots)',
    '未截取到截图（将使用占位画面）',
    'スクリーンショットを取得できませんでした（プレースホルダー画像を使用します）',
    '스크린샷을 캡처하지 못했습니다 (대체 화면을 사용합니다)',
    'Keine Screenshots aufgenommen (Platzhalterbilder werden verwendet)',
    "Aucune capture d'écran (des images de remplacement seront utilisées)",
    'No se capturaron pantallas (se usarán imágenes de relleno)',
    'Nenhuma captura de tela (serão usadas imagens provisórias)',
  ],
  'step1.highlightsTitle': [
    '🔍 Auto-detected highlights — these feed the script',
    '🔍 自动识别的亮点 — 将用于生成脚本',
    '🔍 自動検出されたハイライト — 台本に使われます',
    '🔍 자동 감지된 하이라이트 — 스크립트에 반영됩니다',
    '🔍 Automatisch erkannte Highlights — sie fließen ins Skript ein',
    '🔍 Points forts détectés automatiquement — ils alimentent le script',
    '🔍 Puntos destacados detectados — alimentan el guion',
    '🔍 Destaques detectados automaticamente — alimentam o roteiro',
  ],
  'step1.hlPrices': ['💰 Prices', '💰 价格', '💰 価格', '💰 가격', '💰 Preise', '💰 Prix', '💰 Precios', '💰 Preços'],
  'step1.hlRatings': ['⭐ Ratings', '⭐ 评分', '⭐ 評価', '⭐ 평점', '⭐ Bewertungen', '⭐ Notes', '⭐ Valoraciones', '⭐ Avaliações'],
  'step1.hlFeatures': ['✨ Features', '✨ 功能', '✨ 機能', '✨ 기능', '✨ Funktionen', '✨ Fonctionnalités', '✨ Funciones', '✨ Recursos'],
  'step1.hlCtas': ['🎯 CTAs', '🎯 行动号召', '🎯 CTA', '🎯 CTA', '🎯 CTAs', "🎯 Appels à l'action", '🎯 Llamadas a la acción', '🎯 Chamadas para ação'],
  'step1.hlBrand': ['🎨 Brand', '🎨 品牌色', '🎨 ブランド', '🎨 브랜드', '🎨 Marke', '🎨 Marque', '🎨 Marca', '🎨 Marca'],

  'step2.name': ['AI Script', 'AI 脚本', 'AI台本', 'AI 스크립트', 'KI-Skript', 'Script IA', 'Guion IA', 'Roteiro IA'],
  'step2.sub': ['5-part narrative', '五段式叙事', '5部構成のナレーション', '5단 구성 내레이션', 'Erzählung in 5 Teilen', 'Récit en 5 parties', 'Narrativa en 5 partes', 'Narrativa em 5 partes'],
  'step2.template': ['Video Template', '视频模板', '動画テンプレート', '영상 템플릿', 'Videovorlage', 'Modèle de vidéo', 'Plantilla de vídeo', 'Modelo de vídeo'],
  'step2.heroMeta': ['Balanced · 10-12s', '均衡 · 10-12秒', 'バランス型 · 10-12秒', '균형형 · 10-12초', 'Ausgewogen · 10-12 s', 'Équilibré · 10-12 s', 'Equilibrado · 10-12 s', 'Equilibrado · 10-12 s'],
  'step2.featureMeta': ['Deep-dive · 10-12s', '深度功能 · 10-12秒', '機能深掘り · 10-12秒', '기능 심층 · 10-12초', 'Im Detail · 10-12 s', 'Approfondi · 10-12 s', 'En profundidad · 10-12 s', 'Aprofundado · 10-12 s'],
  'step2.pricingMeta': ['Sell price · 10-12s', '主打价格 · 10-12秒', '価格訴求 · 10-12秒', '가격 강조 · 10-12초', 'Preis im Fokus · 10-12 s', 'Prix en avant · 10-12 s', 'Destaca el precio · 10-12 s', 'Destaca o preço · 10-12 s'],
  'tpl.hero': ['Hero (balanced)', 'Hero（均衡）', 'Hero（バランス型）', 'Hero (균형형)', 'Hero (ausgewogen)', 'Hero (équilibré)', 'Hero (equilibrado)', 'Hero (equilibrado)'],
  'tpl.feature': ['Feature (deep-dive)', 'Feature（功能深挖）', 'Feature（機能深掘り）', 'Feature (기능 심층)', 'Feature (im Detail)', 'Feature (approfondi)', 'Feature (en profundidad)', 'Feature (aprofundado)'],
  'tpl.pricing': ['Pricing', 'Pricing（价格）', 'Pricing（価格）', 'Pricing (가격)', 'Pricing', 'Pricing', 'Pricing', 'Pricing'],
  'step2.provider': ['AI Provider', 'AI 服务', 'AIプロバイダー', 'AI 제공자', 'KI-Anbieter', "Fournisseur d'IA", 'Proveedor de IA', 'Provedor de IA'],
  'step2.providerWorker': ['Cloudflare Worker (free)', 'Cloudflare Worker（免费）', 'Cloudflare Worker（無料）', 'Cloudflare Worker (무료)', 'Cloudflare Worker (kostenlos)', 'Cloudflare Worker (gratuit)', 'Cloudflare Worker (gratis)', 'Cloudflare Worker (grátis)'],
  'step2.providerByok': [
    'Bring Your Own Key (OpenRouter / Ollama)',
    '使用自己的密钥（OpenRouter / Ollama）',
    '自分のキーを使う（OpenRouter / Ollama）',
    '내 API 키 사용 (OpenRouter / Ollama)',
    'Eigener Schlüssel (OpenRouter / Ollama)',
    'Votre propre clé (OpenRouter / Ollama)',
    'Tu propia clave (OpenRouter / Ollama)',
    'Sua própria chave (OpenRouter / Ollama)',
  ],
  'step2.apiKeyPh': ['API Key', 'API 密钥', 'APIキー', 'API 키', 'API-Schlüssel', 'Clé API', 'Clave de API', 'Chave de API'],
  'step2.baseUrlPh': ['Base URL (default: {url})', '接口地址（默认：{url}）', 'ベースURL（既定: {url}）', '기본 URL (기본값: {url})', 'Basis-URL (Standard: {url})', 'URL de base (par défaut : {url})', 'URL base (predeterminada: {url})', 'URL base (padrão: {url})'],
  'step2.modelPh': ['Model (default: {model})', '模型（默认：{model}）', 'モデル（既定: {model}）', '모델 (기본값: {model})', 'Modell (Standard: {model})', 'Modèle (par défaut : {model})', 'Modelo (predeterminado: {model})', 'Modelo (padrão: {model})'],
  'step2.genBtn': ['✍️ Generate Script', '✍️ 生成脚本', '✍️ 台本を生成', '✍️ 스크립트 생성', '✍️ Skript erstellen', '✍️ Générer le script', '✍️ Generar guion', '✍️ Gerar roteiro'],
  'step2.scriptTitle': ['📝 5-Part Script (editable)', '📝 五段式脚本（可编辑）', '📝 5部構成の台本（編集可）', '📝 5단 스크립트 (편집 가능)', '📝 Skript in 5 Teilen (bearbeitbar)', '📝 Script en 5 parties (modifiable)', '📝 Guion en 5 partes (editable)', '📝 Roteiro em 5 partes (editável)'],
  'step2.estVoice': ['Est. voiceover:', '预计配音时长：', 'ナレーション目安:', '예상 내레이션:', 'Geschätzte Sprechzeit:', 'Voix off estimée :', 'Locución estimada:', 'Narração estimada:'],
  'step2.hook': ['① Hook (grabs attention)', '① 开场钩子（抓住注意力）', '① フック（注目を集める）', '① 훅 (주의 끌기)', '① Hook (weckt Aufmerksamkeit)', "① Accroche (capte l'attention)", '① Gancho (capta la atención)', '① Gancho (prende a atenção)'],
  'step2.problem': ['② Problem (deepen the pain)', '② 痛点（放大问题）', '② 課題（悩みを深める）', '② 문제 (고충 강조)', '② Problem (Schmerz vertiefen)', '② Problème (creuser la douleur)', '② Problema (profundiza el dolor)', '② Problema (aprofunda a dor)'],
  'step2.product': ['③ Product (intro + features)', '③ 产品（介绍 + 功能）', '③ 製品（紹介 + 機能）', '③ 제품 (소개 + 기능)', '③ Produkt (Vorstellung + Funktionen)', '③ Produit (présentation + fonctionnalités)', '③ Producto (presentación + funciones)', '③ Produto (apresentação + recursos)'],
  'step2.proof': ['④ Proof (price / rating)', '④ 佐证（价格 / 评分）', '④ 根拠（価格 / 評価）', '④ 증거 (가격 / 평점)', '④ Beweis (Preis / Bewertung)', '④ Preuve (prix / note)', '④ Prueba (precio / valoración)', '④ Prova (preço / avaliação)'],
  'step2.cta': ['⑤ CTA (call to action)', '⑤ CTA（行动号召）', '⑤ CTA（行動喚起）', '⑤ CTA (행동 유도)', '⑤ CTA (Handlungsaufruf)', "⑤ CTA (appel à l'action)", '⑤ CTA (llamada a la acción)', '⑤ CTA (chamada para ação)'],
  'step2.chars': ['{n} chars', '{n} 字', '{n} 字', '{n}자', '{n} Z.', '{n} car.', '{n} car.', '{n} car.'],
  'step2.edited': [
    '⚠️ Script changed — sync the voiceover and subtitles below',
    '⚠️ 脚本已修改 — 请在下方同步配音和字幕',
    '⚠️ 台本が変更されました — 下でナレーションと字幕を同期してください',
    '⚠️ 스크립트가 변경되었습니다 — 아래에서 내레이션과 자막을 동기화하세요',
    '⚠️ Skript geändert — Sprachaufnahme und Untertitel unten abgleichen',
    '⚠️ Script modifié — synchronisez la voix off et les sous-titres ci-dessous',
    '⚠️ Guion modificado — sincroniza la locución y los subtítulos abajo',
    '⚠️ Roteiro alterado — sincronize a narração e as legendas abaixo',
  ],
  'step2.regenVoice': ['🎧 Regenerate voiceover', '🎧 重新生成配音', '🎧 ナレーションを再生成', '🎧 내레이션 다시 생성', '🎧 Sprachaufnahme neu erstellen', '🎧 Régénérer la voix off', '🎧 Regenerar locución', '🎧 Regerar narração'],
  'script.aiUnavailable': [
    'Official AI is unavailable right now (offline or overloaded) — generated a basic script instead. Add your own API key in Settings for better results.',
    '官方 AI 暂时不可用（离线或过载）— 已改为生成基础脚本。在设置中填写你自己的 API 密钥可获得更好的效果。',
    '公式AIは現在利用できません（オフラインまたは混雑中）— 代わりに基本的な台本を生成しました。設定で自分のAPIキーを追加すると、より良い結果が得られます。',
    '공식 AI를 지금 사용할 수 없습니다 (오프라인 또는 과부하) — 대신 기본 스크립트를 생성했습니다. 더 나은 결과를 원하면 설정에서 내 API 키를 추가하세요.',
    'Die offizielle KI ist gerade nicht erreichbar (offline oder überlastet) — stattdessen wurde ein einfaches Skript erstellt. Hinterlege in den Einstellungen deinen eigenen API-Schlüssel für bessere Ergebnisse.',
    "L'IA officielle est indisponible pour le moment (hors ligne ou surchargée) — un script de base a été généré à la place. Ajoutez votre propre clé API dans les réglages pour de meilleurs résultats.",
    'La IA oficial no está disponible ahora (sin conexión o saturada) — se generó un guion básico en su lugar. Añade tu propia clave de API en Ajustes para obtener mejores resultados.',
    'A IA oficial está indisponível no momento (offline ou sobrecarregada) — foi gerado um roteiro básico no lugar. Adicione sua própria chave de API nas Configurações para melhores resultados.',
  ],

  'step3.name': ['Voiceover', '配音', 'ナレーション', '내레이션', 'Sprachaufnahme', 'Voix off', 'Locución', 'Narração'],
  'step3.sub': ['Edge TTS · your voice', 'Edge TTS · 选择声音', 'Edge TTS · 声を選ぶ', 'Edge TTS · 목소리 선택', 'Edge TTS · deine Stimme', 'Edge TTS · votre voix', 'Edge TTS · tu voz', 'Edge TTS · sua voz'],
  'step3.voice': ['Voice', '声音', '音声', '목소리', 'Stimme', 'Voix', 'Voz', 'Voz'],
  'step3.genBtn': ['🎧 Generate Voice', '🎧 生成配音', '🎧 音声を生成', '🎧 음성 생성', '🎧 Stimme erzeugen', '🎧 Générer la voix', '🎧 Generar voz', '🎧 Gerar voz'],
  'step3.preview': ['🎧 Preview', '🎧 试听', '🎧 プレビュー', '🎧 미리 듣기', '🎧 Vorschau', '🎧 Aperçu', '🎧 Vista previa', '🎧 Prévia'],
  'step3.durLabel': ['· duration {d}', '· 时长 {d}', '· 長さ {d}', '· 길이 {d}', '· Länge {d}', '· durée {d}', '· duración {d}', '· duração {d}'],
  'voice.female': ['female', '女声', '女性', '여성', 'weiblich', 'féminine', 'femenina', 'feminina'],
  'voice.male': ['male', '男声', '男性', '남성', 'männlich', 'masculine', 'masculina', 'masculina'],

  'step4.name': ['Compose Video', '合成视频', '動画を合成', '영상 합성', 'Video erstellen', 'Montage vidéo', 'Componer vídeo', 'Compor vídeo'],
  'step4.sub': ['FFmpeg export MP4', 'FFmpeg 导出 MP4', 'FFmpegでMP4を書き出し', 'FFmpeg로 MP4 내보내기', 'FFmpeg-Export als MP4', 'Export MP4 avec FFmpeg', 'Exportar MP4 con FFmpeg', 'Exportar MP4 com FFmpeg'],
  'step4.size': ['Video Size', '视频尺寸', '動画サイズ', '영상 크기', 'Videoformat', 'Format vidéo', 'Tamaño del vídeo', 'Tamanho do vídeo'],
  'step4.portrait': ['9:16 Vertical', '9:16 竖屏', '9:16 縦長', '9:16 세로', '9:16 Hochformat', '9:16 Vertical', '9:16 Vertical', '9:16 Vertical'],
  'step4.portraitMeta': ['1080×1920 · TikTok/Reels/Shorts', '1080×1920 · TikTok/Reels/视频号', '1080×1920 · TikTok/Reels/Shorts', '1080×1920 · TikTok/Reels/Shorts', '1080×1920 · TikTok/Reels/Shorts', '1080×1920 · TikTok/Reels/Shorts', '1080×1920 · TikTok/Reels/Shorts', '1080×1920 · TikTok/Reels/Shorts'],
  'step4.landscape': ['16:9 Widescreen', '16:9 横屏', '16:9 ワイド', '16:9 와이드', '16:9 Breitbild', '16:9 Grand écran', '16:9 Panorámico', '16:9 Widescreen'],
  'step4.landscapeMeta': ['1920×1080 · YouTube/Bilibili', '1920×1080 · YouTube/B站', '1920×1080 · YouTube/Bilibili', '1920×1080 · YouTube/Bilibili', '1920×1080 · YouTube/Bilibili', '1920×1080 · YouTube/Bilibili', '1920×1080 · YouTube/Bilibili', '1920×1080 · YouTube/Bilibili'],
  'step4.square': ['1:1 Square', '1:1 方形', '1:1 正方形', '1:1 정사각형', '1:1 Quadrat', '1:1 Carré', '1:1 Cuadrado', '1:1 Quadrado'],
  'step4.squareMeta': ['1080×1080 · Feeds', '1080×1080 · 信息流', '1080×1080 · フィード', '1080×1080 · 피드', '1080×1080 · Feeds', "1080×1080 · Fils d'actualité", '1080×1080 · Feeds', '1080×1080 · Feeds'],
  'step4.vertical': ['4:5 Portrait', '4:5 竖版', '4:5 ポートレート', '4:5 세로형', '4:5 Porträt', '4:5 Portrait', '4:5 Retrato', '4:5 Retrato'],
  'step4.verticalMeta': ['1080×1350 · Instagram', '1080×1350 · Instagram', '1080×1350 · Instagram', '1080×1350 · Instagram', '1080×1350 · Instagram', '1080×1350 · Instagram', '1080×1350 · Instagram', '1080×1350 · Instagram'],
  'step4.allSet': [
    'All set! Export the final MP4 with scrolling capture, subtitles and brand color.',
    '一切就绪！导出带滚动截图、字幕和品牌色的最终 MP4。',
    '準備完了！スクロールキャプチャ、字幕、ブランドカラー入りの最終MP4を書き出します。',
    '준비 완료! 스크롤 캡처, 자막, 브랜드 색상이 들어간 최종 MP4를 내보내세요.',
    'Alles bereit! Exportiere das fertige MP4 mit Scroll-Aufnahme, Untertiteln und Markenfarbe.',
    'Tout est prêt ! Exportez le MP4 final avec capture défilante, sous-titres et couleur de marque.',
    '¡Todo listo! Exporta el MP4 final con captura en desplazamiento, subtítulos y color de marca.',
    'Tudo pronto! Exporte o MP4 final com captura rolando, legendas e cor da marca.',
  ],
  'step4.composeBtn': ['🎥 Compose & Export MP4', '🎥 合成并导出 MP4', '🎥 合成してMP4を書き出し', '🎥 합성 및 MP4 내보내기', '🎥 Erstellen & MP4 exportieren', '🎥 Monter et exporter en MP4', '🎥 Componer y exportar MP4', '🎥 Compor e exportar MP4'],
  'step4.ready': ['✅ Video Ready', '✅ 视频已就绪', '✅ 動画が完成しました', '✅ 영상 완성', '✅ Video fertig', '✅ Vidéo prête', '✅ Vídeo listo', '✅ Vídeo pronto'],
  'step4.openBtn': ['📂 Open in Folder', '📂 在文件夹中显示', '📂 フォルダーで表示', '📂 폴더에서 열기', '📂 Im Ordner zeigen', '📂 Ouvrir le dossier', '📂 Abrir en la carpeta', '📂 Abrir na pasta'],
  'step4.newBtn': ['🔄 New Video', '🔄 新建视频', '🔄 新しい動画', '🔄 새 영상', '🔄 Neues Video', '🔄 Nouvelle vidéo', '🔄 Nuevo vídeo', '🔄 Novo vídeo'],

  'account.title': ['🔐 Account', '🔐 账户', '🔐 アカウント', '🔐 계정', '🔐 Konto', '🔐 Compte', '🔐 Cuenta', '🔐 Conta'],
  'account.sendBtn': ['📧 Send code', '📧 发送验证码', '📧 コードを送信', '📧 코드 보내기', '📧 Code senden', '📧 Envoyer le code', '📧 Enviar código', '📧 Enviar código'],
  'account.verifyBtn': ['✅ Verify & Sign in', '✅ 验证并登录', '✅ 確認してサインイン', '✅ 확인 후 로그인', '✅ Bestätigen & anmelden', '✅ Vérifier et se connecter', '✅ Verificar e iniciar sesión', '✅ Verificar e entrar'],
  'account.resendIn': ['Resend in {s}s', '{s} 秒后可重发', '{s}秒後に再送信可能', '{s}초 후 재전송', 'Erneut in {s} s', 'Renvoi dans {s} s', 'Reenviar en {s} s', 'Reenviar em {s} s'],
  'account.resendNow': ['↻ Resend code', '↻ 重新发送验证码', '↻ コードを再送信', '↻ 코드 재전송', '↻ Code erneut senden', '↻ Renvoyer le code', '↻ Reenviar código', '↻ Reenviar código'],
  'account.signedIn': ['✓ Signed in', '✓ 已登录', '✓ サインイン済み', '✓ 로그인됨', '✓ Angemeldet', '✓ Connecté', '✓ Sesión iniciada', '✓ Conectado'],
  'account.signOut': ['Sign out', '退出登录', 'サインアウト', '로그아웃', 'Abmelden', 'Se déconnecter', 'Cerrar sesión', 'Sair'],

  'alert.loginRequired': [
    'Sign in required — use the Account card on the left to sign in with an email code before generating an AI script.',
    '需要登录 — 请先在左侧的账户卡片中通过邮箱验证码登录，再生成 AI 脚本。',
    'サインインが必要です — AI台本を生成する前に、左側のアカウントカードからメールのコードでサインインしてください。',
    '로그인이 필요합니다 — AI 스크립트를 생성하기 전에 왼쪽 계정 카드에서 이메일 코드로 로그인하세요.',
    'Anmeldung erforderlich — melde dich vor dem Erstellen eines KI-Skripts über die Konto-Karte links mit einem E-Mail-Code an.',
    'Connexion requise — utilisez la carte Compte à gauche pour vous connecter avec un code reçu par e-mail avant de générer un script IA.',
    'Debes iniciar sesión — usa la tarjeta Cuenta de la izquierda para entrar con un código por correo antes de generar un guion con IA.',
    'É preciso entrar — use o cartão Conta à esquerda para entrar com um código por e-mail antes de gerar um roteiro com IA.',
  ],
  'alert.needScript': ['Generate a script first', '请先生成脚本', '先に台本を生成してください', '먼저 스크립트를 생성하세요', 'Erstelle zuerst ein Skript', "Générez d'abord un script", 'Primero genera un guion', 'Gere um roteiro primeiro'],
  'alert.needVoice': ['Generate voiceover first', '请先生成配音', '先にナレーションを生成してください', '먼저 내레이션을 생성하세요', 'Erstelle zuerst die Sprachaufnahme', "Générez d'abord la voix off", 'Primero genera la locución', 'Gere a narração primeiro'],
  'alert.needUrl': ['Enter a URL first', '请先输入网址', '先にURLを入力してください', '먼저 URL을 입력하세요', 'Gib zuerst eine URL ein', "Saisissez d'abord une URL", 'Primero introduce una URL', 'Digite uma URL primeiro'],
  'alert.ttsFail': [
    "TTS failed: {e}\n\nHint: run 'pip install edge-tts'",
    "配音生成失败：{e}\n\n提示：请运行 'pip install edge-tts'",
    "音声合成に失敗しました: {e}\n\nヒント: 'pip install edge-tts' を実行してください",
    "음성 합성 실패: {e}\n\n힌트: 'pip install edge-tts'를 실행하세요",
    "Sprachausgabe fehlgeschlagen: {e}\n\nTipp: 'pip install edge-tts' ausführen",
    "Échec de la synthèse vocale : {e}\n\nAstuce : lancez 'pip install edge-tts'",
    "Error de TTS: {e}\n\nSugerencia: ejecuta 'pip install edge-tts'",
    "Falha no TTS: {e}\n\nDica: execute 'pip install edge-tts'",
  ],
  'alert.composeFail': ['Video compose failed: {e}', '视频合成失败：{e}', '動画の合成に失敗しました: {e}', '영상 합성 실패: {e}', 'Videoerstellung fehlgeschlagen: {e}', 'Échec du montage vidéo : {e}', 'Error al componer el vídeo: {e}', 'Falha ao compor o vídeo: {e}'],
  'alert.voiceMismatch': [
    'The script changed but the voiceover failed.\nSubtitles may drift out of sync.\nCompose anyway?',
    '脚本已修改，但配音重新生成失败。\n字幕可能与声音不同步。\n仍要合成吗？',
    '台本は変更されましたが、ナレーションの生成に失敗しました。\n字幕がずれる可能性があります。\nこのまま合成しますか？',
    '스크립트는 변경되었지만 내레이션 생성에 실패했습니다.\n자막이 어긋날 수 있습니다.\n그래도 합성할까요?',
    'Das Skript wurde geändert, aber die Sprachaufnahme ist fehlgeschlagen.\nUntertitel können asynchron sein.\nTrotzdem erstellen?',
    "Le script a changé mais la voix off a échoué.\nLes sous-titres risquent d'être décalés.\nMonter quand même ?",
    'El guion cambió pero la locución falló.\nLos subtítulos pueden desincronizarse.\n¿Componer de todos modos?',
    'O roteiro mudou, mas a narração falhou.\nAs legendas podem ficar fora de sincronia.\nCompor mesmo assim?',
  ],
  'alert.sendFail': ['Could not send the code: {e}', '验证码发送失败：{e}', 'コードを送信できませんでした: {e}', '코드를 보내지 못했습니다: {e}', 'Code konnte nicht gesendet werden: {e}', "Impossible d'envoyer le code : {e}", 'No se pudo enviar el código: {e}', 'Não foi possível enviar o código: {e}'],
  'alert.verifyFail': ['Verification failed: {e}', '验证失败：{e}', '確認に失敗しました: {e}', '인증 실패: {e}', 'Bestätigung fehlgeschlagen: {e}', 'Échec de la vérification : {e}', 'Error de verificación: {e}', 'Falha na verificação: {e}'],
  'alert.noVideo': [
    'No video yet — export the MP4 first.',
    '还没有视频 — 请先导出 MP4。',
    'まだ動画がありません — 先にMP4を書き出してください。',
    '아직 영상이 없습니다 — 먼저 MP4를 내보내세요.',
    'Noch kein Video — exportiere zuerst das MP4.',
    "Pas encore de vidéo — exportez d'abord le MP4.",
    'Aún no hay vídeo — exporta primero el MP4.',
    'Ainda não há vídeo — exporte o MP4 primeiro.',
  ],
  'alert.openFolderFail': [
    "Couldn't open the folder. Your video was saved to:\n{p}",
    '无法打开文件夹。视频已保存到：\n{p}',
    'フォルダーを開けませんでした。動画の保存先:\n{p}',
    '폴더를 열 수 없습니다. 영상 저장 위치:\n{p}',
    'Der Ordner konnte nicht geöffnet werden. Dein Video wurde gespeichert unter:\n{p}',
    "Impossible d'ouvrir le dossier. Votre vidéo a été enregistrée ici :\n{p}",
    'No se pudo abrir la carpeta. Tu vídeo se guardó en:\n{p}',
    'Não foi possível abrir a pasta. Seu vídeo foi salvo em:\n{p}',
  ],
  'alert.badEmail': ['Enter a valid email address', '请输入有效的邮箱地址', '有効なメールアドレスを入力してください', '올바른 이메일 주소를 입력하세요', 'Gib eine gültige E-Mail-Adresse ein', 'Saisissez une adresse e-mail valide', 'Introduce un correo electrónico válido', 'Digite um e-mail válido'],
  'alert.badCode': ['Enter the 6-digit code', '请输入 6 位验证码', '6桁のコードを入力してください', '6자리 코드를 입력하세요', 'Gib den 6-stelligen Code ein', 'Saisissez le code à 6 chiffres', 'Introduce el código de 6 dígitos', 'Digite o código de 6 dígitos'],
  'alert.authNotConfigured': [
    'Login service is not deployed yet (the Worker needs a Resend key + the USERS KV namespace).',
    '登录服务尚未部署（Worker 需要 Resend 密钥 + USERS KV 命名空间）。',
    'ログインサービスはまだデプロイされていません（Worker には Resend キー + USERS KV 名前空間が必要です）。',
    '로그인 서비스가 아직 배포되지 않았습니다 (Worker에 Resend 키 + USERS KV 네임스페이스가 필요합니다).',
    'Der Anmeldedienst ist noch nicht eingerichtet (der Worker braucht einen Resend-Schlüssel + den USERS-KV-Namespace).',
    "Le service de connexion n'est pas encore déployé (le Worker a besoin d'une clé Resend + de l'espace de noms KV USERS).",
    'El servicio de inicio de sesión aún no está desplegado (el Worker necesita una clave de Resend + el espacio de nombres KV USERS).',
    'O serviço de login ainda não foi implantado (o Worker precisa de uma chave do Resend + o namespace KV USERS).',
  ],
  'alert.crawlFail': ['Crawl failed: {e}', '抓取失败：{e}', '取得に失敗しました: {e}', '크롤링 실패: {e}', 'Abruf fehlgeschlagen: {e}', "Échec de l'exploration : {e}", 'Error al rastrear: {e}', 'Falha no rastreio: {e}'],
  'alert.needCrawl': ['Crawl a URL first', '请先抓取一个网址', '先にURLを取得してください', '먼저 URL을 크롤링하세요', 'Rufe zuerst eine URL ab', "Explorez d'abord une URL", 'Primero rastrea una URL', 'Rastreie uma URL primeiro'],
  'alert.scriptFail': ['Script generation failed: {e}', '脚本生成失败：{e}', '台本の生成に失敗しました: {e}', '스크립트 생성 실패: {e}', 'Skripterstellung fehlgeschlagen: {e}', 'Échec de la génération du script : {e}', 'Error al generar el guion: {e}', 'Falha ao gerar o roteiro: {e}'],

  'env.title': [
    'Some required tools are missing on this computer',
    '此电脑缺少部分必需工具',
    'このコンピューターに必要なツールがいくつか不足しています',
    '이 컴퓨터에 필요한 도구가 일부 없습니다',
    'Auf diesem Computer fehlen einige benötigte Werkzeuge',
    'Certains outils nécessaires manquent sur cet ordinateur',
    'Faltan algunas herramientas necesarias en este equipo',
    'Faltam algumas ferramentas necessárias neste computador',
  ],
  'env.ffmpeg': [
    'FFmpeg not found — install it with: sudo apt install ffmpeg (or download it from https://ffmpeg.org/download.html)',
    '未找到 FFmpeg — 安装命令：sudo apt install ffmpeg（或从 https://ffmpeg.org/download.html 下载）',
    'FFmpeg が見つかりません — インストール: sudo apt install ffmpeg（または https://ffmpeg.org/download.html からダウンロード）',
    'FFmpeg를 찾을 수 없습니다 — 설치: sudo apt install ffmpeg (또는 https://ffmpeg.org/download.html 에서 다운로드)',
    'FFmpeg nicht gefunden — installieren mit: sudo apt install ffmpeg (oder von https://ffmpeg.org/download.html herunterladen)',
    'FFmpeg introuvable — installez-le avec : sudo apt install ffmpeg (ou téléchargez-le sur https://ffmpeg.org/download.html)',
    'No se encontró FFmpeg — instálalo con: sudo apt install ffmpeg (o descárgalo de https://ffmpeg.org/download.html)',
    'FFmpeg não encontrado — instale com: sudo apt install ffmpeg (ou baixe em https://ffmpeg.org/download.html)',
  ],
  'env.tts': [
    'edge-tts not found — install it with: pip install edge-tts (requires Python)',
    '未找到 edge-tts — 安装命令：pip install edge-tts（需要 Python）',
    'edge-tts が見つかりません — インストール: pip install edge-tts（Python が必要）',
    'edge-tts를 찾을 수 없습니다 — 설치: pip install edge-tts (Python 필요)',
    'edge-tts nicht gefunden — installieren mit: pip install edge-tts (benötigt Python)',
    'edge-tts introuvable — installez-le avec : pip install edge-tts (Python requis)',
    'No se encontró edge-tts — instálalo con: pip install edge-tts (requiere Python)',
    'edge-tts não encontrado — instale com: pip install edge-tts (requer Python)',
  ],
  'env.browser': [
    'No Edge/Chrome found — videos will use placeholder shots instead of real screenshots',
    '未找到 Edge/Chrome — 视频将使用占位画面代替真实截图',
    'Edge/Chrome が見つかりません — 実際のスクリーンショットの代わりにプレースホルダー画像を使用します',
    'Edge/Chrome을 찾을 수 없습니다 — 실제 스크린샷 대신 대체 화면을 사용합니다',
    'Kein Edge/Chrome gefunden — Videos verwenden Platzhalterbilder statt echter Screenshots',
    'Ni Edge ni Chrome trouvé — les vidéos utiliseront des images de remplacement au lieu de vraies captures',
    'No se encontró Edge/Chrome — los vídeos usarán imágenes de relleno en lugar de capturas reales',
    'Edge/Chrome não encontrado — os vídeos usarão imagens provisórias em vez de capturas reais',
  ],
};

/** The text table: key -> { en, zh, ja, ko, de, fr, es, pt }. */
export const TEXTS = Object.fromEntries(
  Object.entries(ROWS).map(([key, row]) => [
    key,
    Object.fromEntries(UI_LANGUAGE_CODES.map((code, i) => [code, row[i]]).filter(([, t]) => t != null)),
  ]),
);

let currentLanguage = 'en';

export function isUiLanguage(code) {
  return UI_LANGUAGE_CODES.includes(code);
}

export function currentUiLanguage() {
  return currentLanguage;
}

/** Makes `code` the language in force ("en" for anything that is not one of the eight); returns it. */
export function useUiLanguage(code) {
  currentLanguage = isUiLanguage(code) ? code : 'en';
  return currentLanguage;
}

export function languageName(code) {
  return UI_LANGUAGES.find((l) => l.code === code)?.name ?? code;
}

/**
 * Looks a key up in the language in force, falling back to English and then to the key itself,
 * and fills each `{name}` placeholder that has a parameter. Unmatched placeholders stay as they are.
 */
export function translate(key, params, table = TEXTS) {
  const entry = Object.prototype.hasOwnProperty.call(table, key) ? table[key] : null;
  let text = key;
  if (entry) text = entry[currentLanguage] ?? entry.en ?? key;
  if (params) {
    for (const [name, value] of Object.entries(params)) {
      text = text.split(`{${name}}`).join(String(value));
    }
  }
  return text;
}

/**
 * The starting UI language: a stored code when it is one of the eight, else the first two
 * letters of the browser language when they are, else "en".
 */
export function chooseStartLanguage(stored, browserLanguage) {
  if (isUiLanguage(stored)) return stored;
  const fromBrowser = String(browserLanguage || 'en').slice(0, 2).toLowerCase();
  return isUiLanguage(fromBrowser) ? fromBrowser : 'en';
}
