/*
 * Supplies the constant text table for the message a user sees when the processor lacks AVX2 or
 * FMA. There is no logic here: each row pairs a language tag with a number, a title and a body,
 * and code that picks a row needs nothing but the table itself. The bodies follow one pattern, so
 * a change of meaning in one language has to be carried through all the others: what is missing,
 * which processors have it, then what the user can do. Nothing is written to the table at run
 * time, so it can be read from any thread without a lock.
 */
#include "app/ProcessorGuard.h"

// The refusal in every language the guard speaks. The texts name the engine; the product's name
// goes in when they are shown. Built for baseline x86-64 like the rest of the guard.

namespace zq::win {

// The number after the tag is 1 for Arabic and Hebrew, the two right-to-left scripts here, and 0
// elsewhere. Adjacent literals join with nothing between them, so a body is one string: the two
// spaces ending its first piece part the sentences, while Japanese and Chinese need none after
// their full-width stop. "\n\n" sets the closing advice apart. Korean writes both particle forms,
// 을(를), because the right one depends on the last sound of the name before it. A row beyond
// kRefusalRowCount does not compile, but a missing one does, leaving an empty last row, so change
// the count with the rows.
const RefusalRow refusalRows[kRefusalRowCount] = {
    {"en", 0, "Orvane cannot run on this computer",
     "This computer's processor lacks the AVX2 and FMA instructions that Orvane needs, so it cannot start.  "
     "Most processors made since 2015 have them; some low-cost models do not.\n\n"
     "To use Orvane, use a computer with a newer processor."},
    {"ja", 0, "Orvane はこのコンピューターでは実行できません",
     "このコンピューターのプロセッサーには Orvane に必要な AVX2 命令と FMA 命令がないため、起動できません。"
     "2015 年以降に製造されたほとんどのプロセッサーにはこれらの命令がありますが、一部の低価格モデルにはありません。\n\n"
     "Orvane を使うには、より新しいプロセッサーを搭載したコンピューターを使用してください。"},
    {"pl", 0, "Orvane nie może działać na tym komputerze",
     "Procesor tego komputera nie ma instrukcji AVX2 i FMA, których potrzebuje Orvane, więc program nie może się uruchomić.  "
     "Ma je większość procesorów produkowanych od 2015 roku; niektóre tanie modele ich nie mają.\n\n"
     "Aby używać Orvane, użyj komputera z nowszym procesorem."},
    {"pt-BR", 0, "O Orvane não pode ser executado neste computador",
     "O processador deste computador não tem as instruções AVX2 e FMA de que o Orvane precisa, por isso ele não pode ser iniciado.  "
     "A maioria dos processadores fabricados desde 2015 as tem; alguns modelos de baixo custo não.\n\n"
     "Para usar o Orvane, use um computador com um processador mais novo."},
    {"ru", 0, "Orvane не может работать на этом компьютере",
     "В процессоре этого компьютера нет инструкций AVX2 и FMA, необходимых Orvane, поэтому программа не может запуститься.  "
     "Они есть у большинства процессоров, выпущенных с 2015 года; у некоторых недорогих моделей их нет.\n\n"
     "Чтобы пользоваться Orvane, используйте компьютер с более новым процессором."},
    {"zh-Hans", 0, "Orvane 无法在此计算机上运行",
     "此计算机的处理器缺少 Orvane 所需的 AVX2 和 FMA 指令，因此无法启动。"
     "自 2015 年以来生产的大多数处理器都具备这些指令；部分低价型号则没有。\n\n"
     "要使用 Orvane，请使用配备较新处理器的计算机。"},
    {"es", 0, "Orvane no puede ejecutarse en este equipo",
     "El procesador de este equipo no tiene las instrucciones AVX2 y FMA que Orvane necesita, por lo que no puede iniciarse.  "
     "La mayoría de los procesadores fabricados desde 2015 las tienen; algunos modelos económicos no.\n\n"
     "Para usar Orvane, use un equipo con un procesador más reciente."},
    {"uk", 0, "Orvane не може працювати на цьому комп’ютері",
     "У процесорі цього комп’ютера немає інструкцій AVX2 і FMA, потрібних Orvane, тому програма не може запуститися.  "
     "Вони є в більшості процесорів, випущених з 2015 року; деякі недорогі моделі їх не мають.\n\n"
     "Щоб користуватися Orvane, скористайтеся комп’ютером із новішим процесором."},
    {"fr", 0, "Orvane ne peut pas fonctionner sur cet ordinateur",
     "Le processeur de cet ordinateur ne dispose pas des instructions AVX2 et FMA dont Orvane a besoin ; il ne peut donc pas démarrer.  "
     "La plupart des processeurs fabriqués depuis 2015 les possèdent ; certains modèles d’entrée de gamme non.\n\n"
     "Pour utiliser Orvane, utilisez un ordinateur doté d’un processeur plus récent."},
    {"ko", 0, "이 컴퓨터에서는 Orvane을(를) 실행할 수 없습니다",
     "이 컴퓨터의 프로세서에는 Orvane에 필요한 AVX2 및 FMA 명령어가 없어 시작할 수 없습니다.  "
     "2015년 이후에 만들어진 대부분의 프로세서에는 이 명령어가 있지만, 일부 저가형 모델에는 없습니다.\n\n"
     "Orvane을(를) 사용하려면 더 새로운 프로세서가 있는 컴퓨터를 사용하십시오."},
    {"zh-Hant", 0, "Orvane 無法在此電腦上執行",
     "此電腦的處理器缺少 Orvane 所需的 AVX2 和 FMA 指令，因此無法啟動。"
     "自 2015 年以來製造的大多數處理器都具備這些指令；部分低價機型則沒有。\n\n"
     "若要使用 Orvane，請使用配備較新處理器的電腦。"},
    {"ar", 1, "لا يمكن تشغيل Orvane على هذا الكمبيوتر",
     "يفتقر معالج هذا الكمبيوتر إلى تعليمات AVX2 وFMA التي يحتاجها Orvane، لذا لا يمكن بدء تشغيله.  "
     "تتوفر هذه التعليمات في معظم المعالجات المصنوعة منذ عام 2015؛ ولا تتوفر في بعض الطرازات منخفضة التكلفة.\n\n"
     "لاستخدام Orvane، استخدم كمبيوترًا بمعالج أحدث."},
    {"vi", 0, "Orvane không thể chạy trên máy tính này",
     "Bộ xử lý của máy tính này thiếu các lệnh AVX2 và FMA mà Orvane cần, vì vậy không thể khởi động.  "
     "Hầu hết các bộ xử lý sản xuất từ năm 2015 đều có các lệnh này; một số mẫu giá rẻ thì không.\n\n"
     "Để sử dụng Orvane, hãy dùng máy tính có bộ xử lý mới hơn."},
    {"de", 0, "Orvane kann auf diesem Computer nicht ausgeführt werden",
     "Dem Prozessor dieses Computers fehlen die Befehle AVX2 und FMA, die Orvane benötigt, daher kann es nicht starten.  "
     "Die meisten seit 2015 hergestellten Prozessoren haben sie; einige preisgünstige Modelle nicht.\n\n"
     "Um Orvane zu verwenden, verwenden Sie einen Computer mit einem neueren Prozessor."},
    {"it", 0, "Orvane non può essere eseguito su questo computer",
     "Il processore di questo computer non dispone delle istruzioni AVX2 e FMA necessarie a Orvane, quindi non può avviarsi.  "
     "La maggior parte dei processori prodotti dal 2015 le possiede; alcuni modelli economici no.\n\n"
     "Per usare Orvane, usa un computer con un processore più recente."},
    {"nl", 0, "Orvane kan niet worden uitgevoerd op deze computer",
     "De processor van deze computer mist de instructies AVX2 en FMA die Orvane nodig heeft, dus het kan niet starten.  "
     "De meeste processors die sinds 2015 zijn gemaakt, hebben ze; sommige goedkope modellen niet.\n\n"
     "Gebruik een computer met een nieuwere processor om Orvane te gebruiken."},
    {"tr", 0, "Orvane bu bilgisayarda çalışamaz",
     "Bu bilgisayarın işlemcisinde Orvane'in ihtiyaç duyduğu AVX2 ve FMA komutları yok, bu yüzden başlatılamıyor.  "
     "2015'ten beri üretilen işlemcilerin çoğunda bu komutlar bulunur; bazı düşük maliyetli modellerde bulunmaz.\n\n"
     "Orvane'i kullanmak için daha yeni bir işlemciye sahip bir bilgisayar kullanın."},
    {"sv", 0, "Orvane kan inte köras på den här datorn",
     "Den här datorns processor saknar instruktionerna AVX2 och FMA som Orvane behöver, så programmet kan inte starta.  "
     "De flesta processorer som tillverkats sedan 2015 har dem; vissa billiga modeller har det inte.\n\n"
     "Använd en dator med en nyare processor för att använda Orvane."},
    {"th", 0, "Orvane ไม่สามารถทำงานบนคอมพิวเตอร์เครื่องนี้ได้",
     "โปรเซสเซอร์ของคอมพิวเตอร์เครื่องนี้ไม่มีคำสั่ง AVX2 และ FMA ที่ Orvane ต้องใช้ จึงไม่สามารถเริ่มทำงานได้  "
     "โปรเซสเซอร์ส่วนใหญ่ที่ผลิตตั้งแต่ปี 2015 มีคำสั่งเหล่านี้ แต่บางรุ่นราคาประหยัดไม่มี\n\n"
     "หากต้องการใช้ Orvane โปรดใช้คอมพิวเตอร์ที่มีโปรเซสเซอร์รุ่นใหม่กว่า"},
    {"id", 0, "Orvane tidak dapat berjalan di komputer ini",
     "Prosesor komputer ini tidak memiliki instruksi AVX2 dan FMA yang dibutuhkan Orvane, sehingga Orvane tidak dapat dimulai.  "
     "Sebagian besar prosesor yang dibuat sejak 2015 memilikinya; beberapa model murah tidak.\n\n"
     "Untuk menggunakan Orvane, gunakan komputer dengan prosesor yang lebih baru."},
    {"hi", 0, "Orvane इस कंप्यूटर पर नहीं चल सकता",
     "इस कंप्यूटर के प्रोसेसर में वे AVX2 और FMA निर्देश नहीं हैं जिनकी Orvane को ज़रूरत है, इसलिए यह शुरू नहीं हो सकता।  "
     "2015 के बाद बने अधिकांश प्रोसेसर में ये होते हैं; कुछ कम कीमत वाले मॉडल में नहीं होते।\n\n"
     "Orvane का उपयोग करने के लिए, नए प्रोसेसर वाले कंप्यूटर का उपयोग करें।"},
    {"he", 1, "Orvane אינו יכול לפעול במחשב זה",
     "למעבד של מחשב זה חסרות ההוראות AVX2 ו-FMA ש-Orvane זקוק להן, ולכן הוא אינו יכול להתחיל.  "
     "לרוב המעבדים שיוצרו מאז 2015 יש אותן; לחלק מהדגמים הזולים אין.\n\n"
     "כדי להשתמש ב-Orvane, השתמש במחשב עם מעבד חדש יותר."},
    {"da", 0, "Orvane kan ikke køre på denne computer",
     "Denne computers processor mangler instruktionerne AVX2 og FMA, som Orvane har brug for, så programmet kan ikke starte.  "
     "De fleste processorer, der er fremstillet siden 2015, har dem; nogle billige modeller har ikke.\n\n"
     "Brug en computer med en nyere processor for at bruge Orvane."},
    {"nb", 0, "Orvane kan ikke kjøre på denne datamaskinen",
     "Prosessoren i denne datamaskinen mangler instruksjonene AVX2 og FMA som Orvane trenger, så programmet kan ikke starte.  "
     "De fleste prosessorer som er laget siden 2015, har dem; noen rimelige modeller har dem ikke.\n\n"
     "Bruk en datamaskin med en nyere prosessor for å bruke Orvane."},
};

} // namespace zq::win
