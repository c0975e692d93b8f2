.ъщДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДщъ.
               wug application generator - by the wug crew
.ъщДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДщъ.
alias: 
real name: Jane Q. Sample
fone #: 555-010-4242
skills: pixels
   
rating of work: hi
affilz: solo
past affilz: 
.ъщДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДщъ.
    send this over to the sysop of @HeadquartersBoardName@ (wug whq, @HeadquartersBoardPhone@
              remember to include 2 - 5 samples of your latest work.       
.ъщДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДщъ.
